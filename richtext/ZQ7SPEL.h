// richtext/ZQ7SPEL.h: the unit ZQ7SPEL without its windows: the framework's
// spell checker over Hunspell, each user's spelling options ("ZQ7SPEL<L>.CFG")
// and personal dictionaries ("ZQ7SPEL<L><n>.ADU").
//
// Words and texts are the system's own (Windows-1252); Hunspell's dictionaries
// are UTF-8 and are converted at the edge.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// ---- Options --------------------------------------------------------------

// The bits of the speller's option word.
constexpr uint32_t soLiveSpelling = 1, soLiveCorrect = 2, soUpcase = 4, soNumbers = 8, soHTML = 16,
                   soInternet = 32, soQuoted = 64, soAbbreviations = 128, soPrimaryOnly = 256,
                   soRepeated = 512, soDUalCaps = 1024, soUser1 = 2048, soUser2 = 4096,
                   soUser3 = 8192, soUser4 = 16384;
// Live spelling, words with digits, markup, internet addresses, abbreviations,
// primary dictionary only.
constexpr uint32_t DefaultSpellOptions = 441;

struct TSpellOptionKey {
    const char* Key;
    uint32_t Bit;
    bool Default;   // the value read when the key is missing
};
extern const std::array<TSpellOptionKey, 15> SpellOptionKeys;

constexpr const char* SpellConfigSection = "ZQ7SPEL_V1.0";

struct TSpellConfiguration {
    std::vector<std::string> Main;           // main dictionaries ("ZQ7SPEL1.ADM")
    std::vector<std::string> Custom;         // custom (user) dictionaries
    std::vector<std::string> MSWordCustom;   // the word processor's; never used here
    std::string ActiveCustom;                // the one that receives added words
    bool UseMSWordCustom = false;
    uint32_t Options = DefaultSpellOptions;
    int DialogX = -1, DialogY = -1;
    std::vector<std::string> NewPaths;       // folders searched for dictionaries
    std::string QuoteChars = ">";
};

// The defaults a speller starts from: main dictionary "ZQ7SPEL" + language +
// ".ADM" ("ZQ7SPEL1.ADM" for NORBELA), options 441, no custom dictionary.
TSpellConfiguration DefaultSpellConfiguration(int languageNumber, bool norbela);

// Reads an options file over cfg. False (cfg untouched) when the file is
// missing or "_FirstRun" says it was never saved. mainAvailable tells whether
// a main dictionary name can be loaded; when none of the read ones can, the
// main list becomes "ZQ7SPEL1.ADM" alone and the custom lists are emptied.
// A local file (a native path or a system path).
bool ReadSpellConfiguration(const std::string& fileName, TSpellConfiguration& cfg,
                            const std::function<bool(const std::string&)>& mainAvailable);
// Writes the whole options file, aside first: the old file stays until the
// new one is complete. False when it could not be written.
bool WriteSpellConfiguration(const std::string& fileName, const TSpellConfiguration& cfg);
// The text of an options file (sections and keys, CR LF lines).
std::string SpellConfigurationText(const TSpellConfiguration& cfg);

// ---- Dictionaries -----------------------------------------------------------

// Data root + "ZQ7SPEL" + trimmed user letter + ".CFG".
std::string SpellConfigFileName(const std::string& dataRoot, char userLetter);
// "ZQ7SPEL" + trimmed user letter + n + ".ADU" (the name alone).
std::string UserDictionaryName(char userLetter, int languageDigit);
// The 8th character of a main dictionary's name as a digit, 0 when it is none.
int MainDictionaryLanguage(const std::string& mainName);
// The 9th character of a user dictionary's name as a digit, 0 when it is none.
int UserDictionaryLanguage(const std::string& userName);

// A main dictionary name the program knows, and the Hunspell dictionary it stands for.
struct TMainDictionaryInfo {
    std::string FileName;   // "ZQ7SPEL1.ADM"
    std::string Hunspell;   // "es_ES"
    std::string Display;    // "Español"
};
const std::vector<TMainDictionaryInfo>& KnownMainDictionaries();
// The folders searched for Hunspell's dictionaries: $ZQ_HUNSPELL_PATH
// (colon-separated) when set, else the system's.
std::vector<std::string> HunspellFolders();
// The native path without extension of the Hunspell dictionary a main name
// stands for ("" when unknown or not installed).
std::string FindHunspellDictionary(const std::string& mainName);
// The spelling-dictionaries module counts as present when the dictionaries of
// both languages are installed.
bool SpellingModulePresent();

// A personal dictionary: words added as correct, automatic corrections and
// words always taken as wrong; a word is in at most one of them. Kept in a
// small text file of our own, Windows-1252, CR LF lines:
//   ZQ7SPEL ADU 1          first line
//   +word                  added
//   =word<TAB>replacement  automatic correction
//   -word                  excluded
class TSpellUserDictionary {
public:
    // A missing file gives an empty dictionary (created by Save). Raises
    // EInOutError for a file that is not a personal dictionary.
    void Open(const std::string& fileName);
    // Aside first; the old file stays until the new one is complete. Raises
    // EInOutError when it cannot be written.
    void Save();
    const std::string& FileName() const { return fileName_; }
    bool Modified() const { return modified_; }

    // False when the word is blank or already in one of the lists.
    bool AddWord(const std::string& word);
    bool AddCorrection(const std::string& word, const std::string& replacement);
    bool AddExcluded(const std::string& word);
    bool RemoveWord(const std::string& word);
    bool RemoveCorrection(const std::string& word);
    bool RemoveExcluded(const std::string& word);
    bool IsAdded(const std::string& word) const { return added_.count(word) != 0; }
    bool IsExcluded(const std::string& word) const { return excluded_.count(word) != 0; }
    bool HasCorrection(const std::string& word) const { return corrections_.count(word) != 0; }
    bool InAnyList(const std::string& word) const;
    std::string Correction(const std::string& word) const;
    const std::set<std::string>& AddedWords() const { return added_; }
    const std::map<std::string, std::string>& Corrections() const { return corrections_; }
    const std::set<std::string>& ExcludedWords() const { return excluded_; }

private:
    std::string fileName_;
    std::set<std::string> added_, excluded_;
    std::map<std::string, std::string> corrections_;
    bool modified_ = false;
};

// ---- The speller ------------------------------------------------------------

class Hunspell;

// A word that the check stopped at: its place in the text and whether it is a
// repetition of the word before it.
struct TSpellHit {
    size_t Start = 0;
    size_t Length = 0;
    bool Repeated = false;
    std::string Word;
};

class TZQ7Speller {
public:
    TZQ7Speller();
    ~TZQ7Speller();
    TZQ7Speller(const TZQ7Speller&) = delete;
    TZQ7Speller& operator=(const TZQ7Speller&) = delete;

    TSpellConfiguration Configuration;
    // Where the user's dictionaries are (the data root) and whose they are.
    std::string DataRoot;
    char UserLetter = ' ';

    // Loads the first main dictionary of the configuration that is installed
    // and opens the active custom dictionary (the user's dictionary of that
    // language when the configuration names none). False when no main
    // dictionary could be loaded.
    bool Load();
    bool Loaded() const { return main_ != nullptr; }
    // The name of the loaded main dictionary ("ZQ7SPEL1.ADM"), "" when none.
    const std::string& MainDictionaryName() const { return mainName_; }
    std::string MainDictionaryDisplayName() const;
    TSpellUserDictionary* CustomDictionary() { return custom_.get(); }

    // The word alone, without the options that skip words.
    bool IsWordCorrect(const std::string& word);
    // Whether the options skip this word before any dictionary is asked.
    bool IsIgnored(const std::string& word) const;
    // Suggestions, best first: the word's automatic correction, then the dictionary's.
    std::vector<std::string> Suggest(const std::string& word);
    // Adds to the custom dictionary; false without one or when it refuses the word.
    bool Add(const std::string& word);
    void IgnoreAll(const std::string& word) { ignored_.insert(word); }
    // Saves the custom dictionary when it changed.
    void SaveCustomDictionary();

    // The next word from `from` on that the check stops at, by the options:
    // markup, quoted lines and internet addresses skipped, repeated words
    // reported. False when the text has none left.
    bool NextError(const std::string& text, size_t from, TSpellHit& hit);
    // How many words NextError looked at since the speller was loaded.
    uint64_t WordsChecked() const { return wordsChecked_; }

private:
    bool IsWordChar(unsigned char c) const;
    Hunspell* main_ = nullptr;   // shared, never changed by a speller
    std::string mainName_;
    std::string wordChars_;   // the dictionary's extra word characters, Windows-1252
    std::unique_ptr<TSpellUserDictionary> custom_;
    std::set<std::string> ignored_;
    uint64_t wordsChecked_ = 0;
};

// ---- The process-wide checker ---------------------------------------------

// An edit control that takes part in spelling. The window layer implements it.
class TSpellControl {
public:
    virtual ~TSpellControl() = default;
    virtual bool IsRichText() const { return true; }
    // Live spelling of this control starts (with the speller) or ends (nullptr).
    virtual void SetLiveSpeller(TZQ7Speller* speller) = 0;
    // A check of the whole control now.
    virtual void CheckSpelling(TZQ7Speller& speller) = 0;
    virtual bool HasFocus() const = 0;
};

class TZQ9CorrectorOrtografic {
public:
    TZQ9CorrectorOrtografic();
    ~TZQ9CorrectorOrtografic();

    std::unique_ptr<TZQ7Speller> Speller;
    bool LiveSpelling = false;
    std::vector<TSpellControl*> LiveControls;
    std::vector<TSpellControl*> AlwaysLiveControls;
    int DialogWidth = 457;
    int DialogHeight = 340;

    // Whether the speller may be made: by default the dictionaries module is
    // present. Set by the window layer to tell the user when it is not.
    std::function<bool()> ModuleCheck;
    // Where the speller's live state is shown (true: live on).
    bool SpellerLive() const { return spellerLive_; }

    void AddControl(TSpellControl* control, bool alwaysLive);
    void RemoveControl(TSpellControl* control);
    void SetLiveSpelling(bool value);
    bool GetLiveSpelling() const { return LiveSpelling; }
    void CheckActiveControl();
    // False when no speller can be made (module missing, no dictionary).
    bool CreateSpeller();
    void FreeSpeller();
    void SaveUserDictionary();
    std::string MainDictionaryName() const;
    // The options of the current user, read (ConfigLoaded) and written (ConfigSaved).
    std::string ConfigFileName() const;
    void ConfigLoaded(TZQ7Speller& speller);
    void ConfigSaved(const TZQ7Speller& speller);

    // The main window's messages 1894 (wParam 0 off, 1 on, -1 toggle, -3
    // check the focused control; answers 1 when live spelling is on after),
    // 1895 (remove the control in wParam) and 1896 (add it, not always-live).
    intptr_t HandleMessage(unsigned message, intptr_t wParam);

private:
    bool Registered(TSpellControl* control) const;
    void ApplySpellerLive();
    bool spellerLive_ = false;
};

constexpr unsigned WM_ZQ_SPELLING = 1894, WM_ZQ_SPELL_REMOVE = 1895, WM_ZQ_SPELL_ADD = 1896;

// The process-wide checker, made on first call.
TZQ9CorrectorOrtografic& SpellChecker();
