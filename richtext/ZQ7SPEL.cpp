/*
 * Finds misspelt and repeated words in Windows-1252 text by asking a Hunspell dictionary together
 * with the user's own word lists, and keeps the user's options and words in small text files. The
 * checker makes one speller on demand: defaults, then the options file, then Load, which picks the
 * dictionary and opens the personal one. NextError cuts the text into words and sends each through
 * the skipping options, the personal lists and Hunspell. Registered controls hold a raw pointer to
 * that speller, so they must be told to let go before it is destroyed. In client/server mode files
 * are copied between server and workstation around these steps.
 */
#include "richtext/ZQ7SPEL.h"

#include <hunspell.hxx>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

// Drives both the writer and the reader of the options file, so an option missing here would be
// neither saved nor restored. The third column applies to a key absent from a saved file and
// differs from DefaultSpellOptions: 441 includes soLiveSpelling, yet a file without
// "_soLiveSpelling" switches it off.
const std::array<TSpellOptionKey, 15> SpellOptionKeys = {{
    {"_soUpcase", soUpcase, false},
    {"_soNumbers", soNumbers, true},
    {"_soHTML", soHTML, true},
    {"_soInternet", soInternet, true},
    {"_soQuoted", soQuoted, false},
    {"_soAbbreviations", soAbbreviations, true},
    {"_soPrimaryOnly", soPrimaryOnly, true},
    {"_soRepeated", soRepeated, false},
    {"_soDUalCaps", soDUalCaps, false},
    {"_soLiveSpelling", soLiveSpelling, false},
    {"_soLiveCorrect", soLiveCorrect, false},
    {"_soUser1", soUser1, false},
    {"_soUser2", soUser2, false},
    {"_soUser3", soUser3, false},
    {"_soUser4", soUser4, false},
}};

namespace {

// One loaded dictionary per process: loading a large one takes seconds, and
// the speller is made again at every login. Words a user adds stay in his
// speller's own list, so sharing them is safe.
Hunspell* SharedHunspell(const std::string& base) {
    static std::map<std::string, std::unique_ptr<Hunspell>> loaded;
    // The lookup inserts an empty entry the first time a base path is seen, and the next line
    // fills it. The map keeps ownership, so callers must not delete the pointer they get.
    auto& h = loaded[base];
    if (!h) h = std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
    return h.get();
}

// ok tells a file that cannot be opened from one that is merely empty; the returned text is "" in
// both cases.
std::string ReadWholeFile(const std::string& nativePath, bool& ok) {
    std::ifstream f(nativePath, std::ios::binary);
    ok = static_cast<bool>(f);
    return ok ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) : std::string();
}

// Writes beside the target and renames over it once the whole text is on disk.
bool WriteFileAside(const std::string& nativePath, const std::string& text) {
    // The temporary file sits in the target's own folder because rename cannot move a file across
    // file systems.
    const std::string tmp = nativePath + ".~new";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // "&& ok" comes last in these steps so that each call runs even after an earlier failure; with
    // the operands swapped, a short write would skip fclose and leak the handle. The fsync must
    // precede the rename, or a crash could leave the new name on unfinished contents.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), nativePath.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

// Takes LF and CR LF endings alike. "a\r\nb" gives "a" and "b", and a final line break adds no
// empty line after it.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a line break still counts; a CR at its end would stay, since it is
    // stripped only before LF.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// One section of an INI text, keys compared without regard to case as Windows does.
struct TIniSection {
    std::vector<std::pair<std::string, std::string>> Keys;
    // When a key occurs twice the first one wins. The pointer refers into Keys, so it is good only
    // while Keys is unchanged.
    const std::string* Find(const std::string& key) const {
        for (const auto& kv : Keys)
            if (SameText(kv.first, key)) return &kv.second;
        return nullptr;
    }
    std::string Read(const std::string& key, const std::string& def) const {
        const std::string* v = Find(key);
        return v ? *v : def;
    }
};

// Sections of the same name are merged in file order. Keys are trimmed on both sides, but a blank
// right after "=" stays in the value: "_DialogX = 5" yields " 5", which is why numbers are trimmed
// again before conversion.
TIniSection ReadIniSection(const std::string& text, const std::string& section) {
    TIniSection out;
    bool inside = false;
    for (const std::string& raw : SplitLines(text)) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';') continue;
        // A line that passes this test has at least two characters, since "[" alone does not end
        // in "]", so size() - 2 cannot wrap round.
        if (line.front() == '[' && line.back() == ']') {
            inside = SameText(line.substr(1, line.size() - 2), section);
            continue;
        }
        if (!inside) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        out.Keys.emplace_back(Trim(line.substr(0, eq)), line.substr(eq + 1));
    }
    return out;
}

// Reads key_count and then key_0, key_1 and so on. Missing or empty items are dropped rather than
// ending the list, so count 3 with item 1 missing gives two entries. A bad or negative count gives
// an empty list.
std::vector<std::string> ReadList(const TIniSection& ini, const std::string& key) {
    std::vector<std::string> list;
    const int count = StrToIntDef(Trim(ini.Read(key + "_count", "0")), 0);
    for (int i = 0; i < count; ++i) {
        const std::string item = ini.Read(key + "_" + IntToStr(i), "");
        if (!item.empty()) list.push_back(item);
    }
    return list;
}

void WriteKey(std::string& out, const std::string& key, const std::string& value) {
    out += key + "=" + value + "\r\n";
}

// Numbering starts at 0, as ReadList expects: one main dictionary becomes "_Main_count=1" and
// "_Main_0=ZQ7SPEL1.ADM".
void WriteList(std::string& out, const std::string& key, const std::vector<std::string>& list) {
    WriteKey(out, key + "_count", IntToStr(static_cast<int64_t>(list.size())));
    for (size_t i = 0; i < list.size(); ++i) WriteKey(out, key + "_" + IntToStr(static_cast<int64_t>(i)), list[i]);
}

// The letters between 0x80 and 0xBF are listed one by one. From 0xC0 up everything is a letter but
// the multiplication sign (0xD7) and the division sign (0xF7).
bool IsLetter1252(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
    case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
        return true;
    default:
        return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Letters without a capital form here, such as 0xDF and the ordinal signs 0xAA and 0xBA, count as
// not upper, so a word holding one is not "all capitals" for IsIgnored.
bool IsUpper1252(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F ||
           (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

// Control characters, tabs and line breaks count as blanks, and so does the no-break space 0xA0.
bool IsSpace(unsigned char c) { return c <= ' ' || c == 0xA0; }

// A leading "/" marks a path that is already native; anything else goes through MapPath.
std::string NativeOf(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : MapPath(path);
}

}  // namespace

// ---- Options ----------------------------------------------------------------

TSpellConfiguration DefaultSpellConfiguration(int languageNumber, bool norbela) {
    TSpellConfiguration cfg;
    cfg.Main = {"ZQ7SPEL" + IntToStr(norbela ? 1 : languageNumber) + ".ADM"};
    // One blank entry, not an empty list. It is saved as "_Custom_count=1" with an empty
    // "_Custom_0", and ReadList drops it when the file is read back.
    cfg.Custom = {""};
    cfg.Options = DefaultSpellOptions;
    return cfg;
}

std::string SpellConfigurationText(const TSpellConfiguration& cfg) {
    std::string out = std::string("[") + SpellConfigSection + "]\r\n";
    // ReadSpellConfiguration refuses a file whose mark is "-" or missing, so without this line
    // saved options would be ignored.
    WriteKey(out, "_FirstRun", "+");
    WriteList(out, "_Main", cfg.Main);
    WriteList(out, "_Custom", cfg.Custom);
    WriteList(out, "_MSWordCustom", cfg.MSWordCustom);
    WriteKey(out, "_ActiveCustom", cfg.ActiveCustom);
    for (const auto& k : SpellOptionKeys) WriteKey(out, k.Key, (cfg.Options & k.Bit) ? "+" : "-");
    WriteKey(out, "_DialogX", IntToStr(cfg.DialogX));
    WriteKey(out, "_DialogY", IntToStr(cfg.DialogY));
    WriteList(out, "_NewPaths", cfg.NewPaths);
    WriteKey(out, "_QuoteChars", cfg.QuoteChars);
    return out;
}

bool WriteSpellConfiguration(const std::string& fileName, const TSpellConfiguration& cfg) {
    return WriteFileAside(NativeOf(fileName), SpellConfigurationText(cfg));
}

bool ReadSpellConfiguration(const std::string& fileName, TSpellConfiguration& cfg,
                            const std::function<bool(const std::string&)>& mainAvailable) {
    bool ok = false;
    const std::string text = ReadWholeFile(NativeOf(fileName), ok);
    if (!ok) return false;
    const TIniSection ini = ReadIniSection(text, SpellConfigSection);
    const std::string firstRun = ini.Read("_FirstRun", "-");
    // A file without the expected section ends here too, because the missing key reads as "-".
    // Nothing in cfg has been changed yet, and the checks that return false must stay above the
    // first assignment.
    if (firstRun == "-") return false;
    cfg.Main = ReadList(ini, "_Main");
    cfg.Custom = ReadList(ini, "_Custom");
    cfg.MSWordCustom = ReadList(ini, "_MSWordCustom");
    // An empty mainAvailable accepts every name. An empty main list makes anyMain false, so it
    // also falls back to the default dictionary.
    const bool anyMain = std::any_of(cfg.Main.begin(), cfg.Main.end(),
                                     [&](const std::string& m) { return !mainAvailable || mainAvailable(m); });
    if (!anyMain) {
        cfg.Main = {"ZQ7SPEL1.ADM"};
        cfg.Custom.clear();
        cfg.MSWordCustom.clear();
    }
    cfg.ActiveCustom = ini.Read("_ActiveCustom", "");
    cfg.UseMSWordCustom = false;
    // Only an exact "+" sets a bit; any other value clears it, whatever cfg held before.
    for (const auto& k : SpellOptionKeys) {
        if (ini.Read(k.Key, k.Default ? "+" : "-") == "+")
            cfg.Options |= k.Bit;
        else
            cfg.Options &= ~k.Bit;
    }
    cfg.DialogX = StrToIntDef(Trim(ini.Read("_DialogX", "-1")), -1);
    cfg.DialogY = StrToIntDef(Trim(ini.Read("_DialogY", "-1")), -1);
    cfg.NewPaths = ReadList(ini, "_NewPaths");
    // A missing key leaves no quote characters, which turns off the skipping of quoted lines even
    // with soQuoted set.
    cfg.QuoteChars = ini.Read("_QuoteChars", "");
    return true;
}

// ---- Dictionary names -------------------------------------------------------

std::string SpellConfigFileName(const std::string& dataRoot, char userLetter) {
    // A blank user letter is trimmed away, giving "ZQ7SPEL.CFG"; letter B gives "ZQ7SPELB.CFG".
    return IncludeTrailingBackslash(dataRoot) + "ZQ7SPEL" + Trim(std::string(1, userLetter)) + ".CFG";
}

// Letter B and digit 2 give "ZQ7SPELB2.ADU", with the digit at index 8, where
// UserDictionaryLanguage looks for it.
std::string UserDictionaryName(char userLetter, int languageDigit) {
    return "ZQ7SPEL" + Trim(std::string(1, userLetter)) + IntToStr(languageDigit) + ".ADU";
}

int MainDictionaryLanguage(const std::string& mainName) {
    // The size test comes first so that index 7 exists. "ZQ7SPEL2.ADM" gives 2.
    return mainName.size() >= 8 && IsDigit(static_cast<unsigned char>(mainName[7])) ? mainName[7] - '0' : 0;
}

int UserDictionaryLanguage(const std::string& userName) {
    return userName.size() >= 9 && IsDigit(static_cast<unsigned char>(userName[8])) ? userName[8] - '0' : 0;
}

// Ties each main dictionary name to the Hunspell file name looked for on disk. Display holds
// Windows-1252 bytes, like the other texts here. SpellingModulePresent requires every row to be
// installed, so a new row also tightens that check.
const std::vector<TMainDictionaryInfo>& KnownMainDictionaries() {
    static const std::vector<TMainDictionaryInfo> known = {
        {"ZQ7SPEL1.ADM", "es_ES", "Espa\xF1ol"},
        {"ZQ7SPEL2.ADM", "ca", "Catal\xE0"},
    };
    return known;
}

std::vector<std::string> HunspellFolders() {
    std::vector<std::string> folders;
    const char* env = std::getenv("ZQ_HUNSPELL_PATH");
    // A variable that is set but empty counts as unset.
    std::string list = env && *env ? env : "/usr/share/hunspell:/usr/share/myspell/dicts";
    size_t p = 0;
    // Empty parts are skipped: "/a::/b" gives "/a" and "/b". After the last part p becomes size()
    // + 1, which ends the loop.
    while (p <= list.size()) {
        size_t q = list.find(':', p);
        if (q == std::string::npos) q = list.size();
        if (q > p) folders.push_back(list.substr(p, q - p));
        p = q + 1;
    }
    return folders;
}

// Folders are tried in order and the first one holding both files wins, so a folder with a
// readable .aff but no .dic is passed over. The name is compared trimmed and without regard to
// case.
std::string FindHunspellDictionary(const std::string& mainName) {
    for (const auto& d : KnownMainDictionaries()) {
        if (!SameText(d.FileName, Trim(mainName))) continue;
        for (const std::string& folder : HunspellFolders()) {
            const std::string base = folder + "/" + d.Hunspell;
            if (access((base + ".aff").c_str(), R_OK) == 0 && access((base + ".dic").c_str(), R_OK) == 0) return base;
        }
    }
    return "";
}

// Stricter than Load, which is content with one installed dictionary from the configuration.
bool SpellingModulePresent() {
    for (const auto& d : KnownMainDictionaries())
        if (FindHunspellDictionary(d.FileName).empty()) return false;
    return true;
}

// ---- Personal dictionary ----------------------------------------------------

static const char* const AduHeader = "ZQ7SPEL ADU 1";

// Clears the old contents before reading, so if the file is refused the object is left empty under
// the new name, not with the former words.
void TSpellUserDictionary::Open(const std::string& fileName) {
    fileName_ = fileName;
    added_.clear();
    excluded_.clear();
    corrections_.clear();
    modified_ = false;
    bool ok = false;
    const std::string text = ReadWholeFile(NativeOf(fileName), ok);
    if (!ok) return;
    const std::vector<std::string> lines = SplitLines(text);
    // A file that exists but is empty is refused as well; only one that cannot be opened counts as
    // a new dictionary.
    if (lines.empty() || lines[0] != AduHeader)
        throw EInOutError("\"" + fileName + "\" is not a personal dictionary");
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.size() < 2) continue;
        const std::string rest = l.substr(1);
        switch (l[0]) {
        case '+': added_.insert(rest); break;
        case '-': excluded_.insert(rest); break;
        case '=': {
            const size_t tab = rest.find('\t');
            // Splits at the first tab and needs at least one character before it. Lines that do
            // not fit are dropped without an error, and the next Save will not write them back.
            if (tab != std::string::npos && tab > 0) corrections_[rest.substr(0, tab)] = rest.substr(tab + 1);
            break;
        }
        default: break;
        }
    }
}

// The lists are sorted containers, so entries come out in byte order within each group and not in
// the order they were added.
void TSpellUserDictionary::Save() {
    std::string out = std::string(AduHeader) + "\r\n";
    for (const auto& w : added_) out += "+" + w + "\r\n";
    for (const auto& c : corrections_) out += "=" + c.first + "\t" + c.second + "\r\n";
    for (const auto& w : excluded_) out += "-" + w + "\r\n";
    if (!WriteFileAside(NativeOf(fileName_), out))
        throw EInOutError("The personal dictionary \"" + fileName_ + "\" could not be written");
    // Reached only after a successful write, so after a failure Modified() stays true and the save
    // can be tried again.
    modified_ = false;
}

// Compares bytes exactly, so "Casa" and "casa" are different entries and may stand in different
// lists.
bool TSpellUserDictionary::InAnyList(const std::string& word) const {
    return IsAdded(word) || IsExcluded(word) || HasCorrection(word);
}

std::string TSpellUserDictionary::Correction(const std::string& word) const {
    auto it = corrections_.find(word);
    return it == corrections_.end() ? std::string() : it->second;
}

namespace {
// A word of a personal dictionary: one line, no tab, not blank.
bool ValidEntry(const std::string& w) {
    // A tab separates the two halves of a correction and a line break ends an entry, so a word
    // holding either would come back from the file as something else.
    return !Trim(w).empty() && w.find_first_of("\t\r\n") == std::string::npos;
}
}  // namespace

// A word already in another list is refused, not moved; the caller must remove it there first.
bool TSpellUserDictionary::AddWord(const std::string& word) {
    if (!ValidEntry(word) || InAnyList(word)) return false;
    added_.insert(word);
    modified_ = true;
    return true;
}

// Only the word is checked against the lists; the replacement may itself be an added, corrected or
// excluded word.
bool TSpellUserDictionary::AddCorrection(const std::string& word, const std::string& replacement) {
    if (!ValidEntry(word) || !ValidEntry(replacement) || InAnyList(word)) return false;
    corrections_[word] = replacement;
    modified_ = true;
    return true;
}

bool TSpellUserDictionary::AddExcluded(const std::string& word) {
    if (!ValidEntry(word) || InAnyList(word)) return false;
    excluded_.insert(word);
    modified_ = true;
    return true;
}

bool TSpellUserDictionary::RemoveWord(const std::string& word) {
    const bool removed = added_.erase(word) != 0;
    // The old value is kept in the expression so that a removal that finds nothing does not hide
    // an earlier unsaved change.
    modified_ = modified_ || removed;
    return removed;
}

bool TSpellUserDictionary::RemoveCorrection(const std::string& word) {
    const bool removed = corrections_.erase(word) != 0;
    modified_ = modified_ || removed;
    return removed;
}

bool TSpellUserDictionary::RemoveExcluded(const std::string& word) {
    const bool removed = excluded_.erase(word) != 0;
    modified_ = modified_ || removed;
    return removed;
}

// ---- The speller ------------------------------------------------------------

TZQ7Speller::TZQ7Speller() = default;
// Does not save: words added since the last SaveCustomDictionary are lost with custom_. main_ is
// not freed here because SharedHunspell owns it.
TZQ7Speller::~TZQ7Speller() = default;

// Configuration, DataRoot and UserLetter must be set before the call. main_ is cleared first, so
// Loaded() is false if no dictionary is found. An unreadable format in the personal dictionary
// passes up as EInOutError from Open.
bool TZQ7Speller::Load() {
    main_ = nullptr;
    mainName_.clear();
    wordChars_.clear();
    for (const std::string& m : Configuration.Main) {
        const std::string base = FindHunspellDictionary(m);
        if (base.empty()) continue;
        main_ = SharedHunspell(base);
        mainName_ = Trim(m);
        break;
    }
    if (!main_) return false;
    // The dictionary's own word characters ("·", "'", "-" in Catalan).
    std::string wc = main_->get_wordchars_cpp();
    if (main_->get_dict_encoding() == "UTF-8") wc = Utf8ToAnsi(wc);
    // Letters and digits are left out because IsWordChar already accepts them. "?" is left out so
    // that it cannot join the words on either side of it.
    for (char c : wc)
        if (!IsLetter1252(static_cast<unsigned char>(c)) && !IsDigit(static_cast<unsigned char>(c)) && c != '?')
            wordChars_ += c;
    // The typographic apostrophe stands for "'" as the dictionary's input conversion says.
    if (wordChars_.find('\'') != std::string::npos) wordChars_ += '\x92';

    std::string active = Trim(Configuration.ActiveCustom);
    // The language comes from the dictionary really loaded, not from the first one configured:
    // user B with "ZQ7SPEL2.ADM" gets "ZQ7SPELB2.ADU".
    if (active.empty()) active = UserDictionaryName(UserLetter, MainDictionaryLanguage(mainName_));
    custom_ = std::make_unique<TSpellUserDictionary>();
    // A bare name lies under DataRoot; a name with a slash, backslash or colon is taken as a path
    // of its own.
    const std::string path = active.find_first_of("\\/:") == std::string::npos
                                 ? IncludeTrailingBackslash(DataRoot) + active
                                 : active;
    custom_->Open(path);
    return true;
}

std::string TZQ7Speller::MainDictionaryDisplayName() const {
    for (const auto& d : KnownMainDictionaries())
        if (SameText(d.FileName, mainName_)) return d.Display;
    return mainName_;
}

bool TZQ7Speller::IsIgnored(const std::string& word) const {
    const uint32_t o = Configuration.Options;
    bool digit = false, lower = false;
    int letters = 0;
    for (unsigned char c : word) {
        if (IsDigit(c)) digit = true;
        if (IsLetter1252(c)) {
            ++letters;
            if (!IsUpper1252(c)) lower = true;
        }
    }
    if ((o & soNumbers) && digit) return true;
    // A single capital is still checked, because more than one letter is required: with soUpcase
    // "ONU" is skipped but "A" and "Onu" are not.
    if ((o & soUpcase) && letters > 1 && !lower) return true;
    if ((o & soInternet) && (word.find('@') != std::string::npos || word.find("://") != std::string::npos ||
                             SameText(word.substr(0, 4), "www.")))
        return true;
    return false;
}

// The order decides conflicts. An excluded word is wrong even if the user ignored it or Hunspell
// knows it; added and ignored words pass without asking Hunspell.
bool TZQ7Speller::IsWordCorrect(const std::string& word) {
    // Without a dictionary nothing is reported, rather than every word being wrong.
    if (!main_) return true;
    if (custom_) {
        if (custom_->IsExcluded(word)) return false;
        // An added word also stands capitalised or in capitals, as the dictionary's own do.
        if (custom_->IsAdded(word)) return true;
        const std::string lower = AnsiLowerCase(word);
        if (lower != word && custom_->IsAdded(lower)) {
            // With "pep" added, "Pep" and "PEP" pass here while "pEP" goes on to Hunspell. It does
            // not work the other way: adding "Pep" does not cover "PEP", because the lower-case
            // form is what is looked up.
            const std::string capital = AnsiUpperCase(lower.substr(0, 1)) + lower.substr(1);
            if (word == capital || word == AnsiUpperCase(word)) return true;
        }
    }
    if (ignored_.count(word)) return true;
    return main_->spell(AnsiToUtf8(word));
}

std::vector<std::string> TZQ7Speller::Suggest(const std::string& word) {
    std::vector<std::string> out;
    // The user's correction needs no main dictionary, so it is offered before main_ is tested.
    if (custom_ && custom_->HasCorrection(word)) out.push_back(custom_->Correction(word));
    if (!main_) return out;
    for (const std::string& s : main_->suggest(AnsiToUtf8(word))) {
        const std::string a = Utf8ToAnsi(s);
        // A suggestion the system's characters cannot hold is no use in its documents.
        if (AnsiToUtf8(a) != s) continue;
        // Excluded words are dropped here, since NextError would stop at them again once inserted.
        if (custom_ && custom_->IsExcluded(a)) continue;
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    }
    return out;
}

// Changes the list in memory; the file is written by SaveCustomDictionary.
bool TZQ7Speller::Add(const std::string& word) {
    return custom_ && custom_->AddWord(word);
}

void TZQ7Speller::SaveCustomDictionary() {
    if (custom_ && custom_->Modified()) custom_->Save();
}

// The dictionary's extra characters are not accepted here, because they depend on their
// neighbours; NextError tests them in place.
bool TZQ7Speller::IsWordChar(unsigned char c) const {
    return IsLetter1252(c) || IsDigit(c);
}

// Scans once from `from` and fills hit only when it returns true. Start and Length are byte
// positions in text, so a caller goes on from Start + Length. `previous` begins empty on each
// call, so a repetition is seen only when both words lie at or after `from`. Starting inside a
// word would check its tail as a word.
bool TZQ7Speller::NextError(const std::string& text, size_t from, TSpellHit& hit) {
    const uint32_t o = Configuration.Options;
    const size_t n = text.size();
    std::string previous;   // the word before, for repetitions (empty after punctuation)
    size_t i = from;
    // The line's start, for quoted lines.
    auto lineStart = [&](size_t p) {
        while (p > 0 && text[p - 1] != '\n' && text[p - 1] != '\r') --p;
        return p;
    };
    auto quoted = [&](size_t p) {
        if (!(o & soQuoted) || Configuration.QuoteChars.empty()) return false;
        // The test goes back to the start of the line even before `from`, so a scan resumed in the
        // middle of a quoted line still skips it.
        size_t s = lineStart(p);
        while (s < n && (text[s] == ' ' || text[s] == '\t')) ++s;
        return s < n && Configuration.QuoteChars.find(text[s]) != std::string::npos;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((o & soHTML) && c == '<') {
            const size_t close = text.find('>', i);
            const size_t nl = text.find('\n', i);
            // A tag must close on its own line and begin with a letter, "/" or "!", so "a < b" and
            // "<3" stay ordinary text. close > i + 1 also rules out "<>".
            if (close != std::string::npos && (nl == std::string::npos || close < nl) && close > i + 1 &&
                (IsLetter1252(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '/' || text[i + 1] == '!')) {
                i = close + 1;
                previous.clear();
                continue;
            }
        }
        if (!IsWordChar(c)) {
            // Blanks, line breaks included, keep the previous word, so "the the" is caught across
            // two lines, while "the, the" is not a repetition.
            if (!IsSpace(c)) previous.clear();
            ++i;
            continue;
        }
        // An internet address is the whole run of non-blank characters.
        size_t tokenEnd = i;
        while (tokenEnd < n && !IsSpace(static_cast<unsigned char>(text[tokenEnd]))) ++tokenEnd;
        // The whole run up to the next blank is skipped at once; otherwise the parts of an address
        // would be checked as separate words.
        if (o & soInternet) {
            const std::string token = text.substr(i, tokenEnd - i);
            if (token.find('@') != std::string::npos || token.find("://") != std::string::npos ||
                SameText(token.substr(0, 4), "www.")) {
                i = tokenEnd;
                previous.clear();
                continue;
            }
        }
        size_t e = i;
        while (e < n) {
            const unsigned char d = static_cast<unsigned char>(text[e]);
            if (IsWordChar(d)) { ++e; continue; }
            // A dictionary's word character counts between word characters only.
            if (wordChars_.find(static_cast<char>(d)) != std::string::npos && e + 1 < n &&
                IsWordChar(static_cast<unsigned char>(text[e + 1]))) {
                // Steps over the joining character and the word character after it. With "'" among
                // the extra characters "l'avi" is one word, while in "avi'" the quote is left
                // outside.
                e += 2;
                continue;
            }
            break;
        }
        std::string word = text.substr(i, e - i);
        const size_t start = i;
        // Moved on before the checks below, so each `continue` makes progress.
        i = e;
        if (quoted(start)) {
            previous.clear();
            continue;
        }
        ++wordsChecked_;
        // Tested before IsIgnored and the dictionary, so correct words and numbers such as "10 10"
        // are reported too. Case is disregarded: "The the" counts.
        if ((o & soRepeated) && !previous.empty() && AnsiLowerCase(previous) == AnsiLowerCase(word)) {
            hit = {start, word.size(), true, word};
            return true;
        }
        // Set before the skips below so that an ignored or correct word can still be the first of
        // a repeated pair.
        previous = word;
        if (IsIgnored(word)) continue;
        if (IsWordCorrect(word)) continue;
        // An abbreviation with its full stop ("Sr.", "pág.") may be the dictionary's.
        if (e < n && text[e] == '.') {
            if (main_ && main_->spell(AnsiToUtf8(word + "."))) continue;
            // Short words made of letters alone pass: "pag." has three letters and is accepted,
            // "pagin." has five and is not. A byte is a character in Windows-1252, so size()
            // counts characters.
            if ((o & soAbbreviations) && word.size() <= 4) {
                int letters = 0;
                for (unsigned char ch : word) letters += IsLetter1252(ch) ? 1 : 0;
                if (letters == static_cast<int>(word.size())) continue;
            }
        }
        hit = {start, word.size(), false, word};
        return true;
    }
    return false;
}

// ---- The checker ------------------------------------------------------------

TZQ9CorrectorOrtografic::TZQ9CorrectorOrtografic() = default;

// Runs before the member Speller is destroyed, so the controls drop their pointers in time.
// Controls still listed must be alive; one that goes earlier has to be removed first.
TZQ9CorrectorOrtografic::~TZQ9CorrectorOrtografic() {
    for (TSpellControl* c : LiveControls) c->SetLiveSpeller(nullptr);
    for (TSpellControl* c : AlwaysLiveControls) c->SetLiveSpeller(nullptr);
}

TZQ9CorrectorOrtografic& SpellChecker() {
    static TZQ9CorrectorOrtografic checker;
    return checker;
}

bool TZQ9CorrectorOrtografic::Registered(TSpellControl* control) const {
    return std::find(LiveControls.begin(), LiveControls.end(), control) != LiveControls.end() ||
           std::find(AlwaysLiveControls.begin(), AlwaysLiveControls.end(), control) != AlwaysLiveControls.end();
}

std::string TZQ9CorrectorOrtografic::ConfigFileName() const {
    return SpellConfigFileName(ZQ7GLOB->DataRoot, ZQ7GLOB->UserLetter);
}

namespace {
// The options and dictionaries of a user live on the data server in
// client/server mode; the workstation works on a local copy.
int ServerFileTime(const std::string& name, bool onServer) {
    TZQ1SearchRec rec;
    // Time 0 stands for a file that was not found, and both copy helpers below rely on that.
    if (ZQ1FindFirst(name, 0, rec, onServer) != 0) return 0;
    const int t = rec.Time;
    ZQ1FindClose(rec, onServer);
    return t;
}

void FetchUserDictionaryFile(const std::string& name) {
    if (!ClientServerMode) return;
    const int server = ServerFileTime(name, true);
    // Copies only when the server's file is strictly newer. A missing local file has time 0, so an
    // existing server file is then fetched.
    if (server != 0 && server > ServerFileTime(name, false)) ZQ1CopyFile(name, true, name, false);
}

void StoreUserDictionaryFile(const std::string& name) {
    if (!ClientServerMode) return;
    const int local = ServerFileTime(name, false);
    // The mirror of the fetch: a server copy as new as the local one, or newer, is left alone.
    if (local != 0 && ServerFileTime(name, true) < local) ZQ1CopyFile(name, false, name, true);
}
}  // namespace

void TZQ9CorrectorOrtografic::ConfigLoaded(TZQ7Speller& speller) {
    std::string file = ConfigFileName();
    std::string temp;
    if (ClientServerMode) {
        temp = ZQ1GetTempFileName("", false);
        if (!temp.empty() && ZQ1CopyFile(file, true, temp, false)) file = temp;
    }
    // The result is not needed: when it is false the configuration keeps the defaults
    // CreateSpeller put there.
    ReadSpellConfiguration(file, speller.Configuration,
                           [](const std::string& m) { return !FindHunspellDictionary(m).empty(); });
    if (!temp.empty()) ZQ1DeleteFile(temp, false);
    auto& paths = speller.Configuration.NewPaths;
    for (const std::string& need : {ZQ7GLOB->ProgramFolder, std::string("G:\\KORVO\\")}) {
        if (need.empty()) continue;
        // Compared without regard to case so that a folder already saved in the options is not
        // added again at each start.
        if (std::none_of(paths.begin(), paths.end(), [&](const std::string& p) { return SameText(p, need); }))
            paths.push_back(need);
    }
    const std::string first = speller.Configuration.Main.empty() ? "" : speller.Configuration.Main[0];
    // Must come before Load, which opens the local copy. It is the user's standard dictionary for
    // the first main language that is fetched, not one named in ActiveCustom.
    FetchUserDictionaryFile(IncludeTrailingBackslash(ZQ7GLOB->DataRoot) +
                            UserDictionaryName(ZQ7GLOB->UserLetter, MainDictionaryLanguage(first)));
}

void TZQ9CorrectorOrtografic::ConfigSaved(const TZQ7Speller& speller) {
    const std::string file = ConfigFileName();
    if (!ClientServerMode) {
        WriteSpellConfiguration(file, speller.Configuration);
        return;
    }
    const std::string temp = ZQ1GetTempFileName("", false);
    if (temp.empty()) return;
    // The server's file is touched only after the local temporary file was written in full; the
    // temporary file is deleted either way.
    if (WriteSpellConfiguration(temp, speller.Configuration)) ZQ1CopyFile(temp, false, file, true);
    ZQ1DeleteFile(temp, false);
}

bool TZQ9CorrectorOrtografic::CreateSpeller() {
    // An existing speller is kept with its user and options, so a change of user needs FreeSpeller
    // first.
    if (Speller) return true;
    const bool present = ModuleCheck ? ModuleCheck() : SpellingModulePresent();
    if (!present) return false;
    auto s = std::make_unique<TZQ7Speller>();
    const auto& g = *ZQ7GLOB;
    s->Configuration = DefaultSpellConfiguration(g.LanguageNumber, g.ProgramName == "NORBELA");
    s->Configuration.QuoteChars = ">";
    s->DataRoot = g.DataRoot;
    s->UserLetter = g.UserLetter;
    ConfigLoaded(*s);
    if (!s->Load()) return false;
    // Handed over only after a successful Load, so a failure leaves Speller empty and a later call
    // tries again.
    Speller = std::move(s);
    spellerLive_ = false;
    return true;
}

// The controls are released before the speller they point to. They stay registered and
// LiveSpelling keeps its value, so SetLiveSpelling(true) can give them a new speller. Unsaved
// words are not written here.
void TZQ9CorrectorOrtografic::FreeSpeller() {
    for (TSpellControl* c : LiveControls) c->SetLiveSpeller(nullptr);
    for (TSpellControl* c : AlwaysLiveControls) c->SetLiveSpeller(nullptr);
    Speller.reset();
    spellerLive_ = false;
}

void TZQ9CorrectorOrtografic::ApplySpellerLive() {
    // Always-live controls keep the state on even when the user has switched live spelling off.
    if (Speller) spellerLive_ = LiveSpelling || !AlwaysLiveControls.empty();
}

void TZQ9CorrectorOrtografic::AddControl(TSpellControl* control, bool alwaysLive) {
    if (!control || Registered(control)) return;
    (alwaysLive ? AlwaysLiveControls : LiveControls).push_back(control);
    // The control is registered even when live spelling is off, so that a later
    // SetLiveSpelling(true) reaches it.
    if (!alwaysLive && !LiveSpelling) return;
    if (!Speller && CreateSpeller()) spellerLive_ = true;
    if (!Speller) return;
    ApplySpellerLive();
    control->SetLiveSpeller(Speller.get());
}

void TZQ9CorrectorOrtografic::RemoveControl(TSpellControl* control) {
    auto drop = [&](std::vector<TSpellControl*>& list) {
        auto it = std::find(list.begin(), list.end(), control);
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    };
    // Unknown controls, null included, end here. For a known one the next line calls into it, so
    // removal must happen while the control still exists.
    if (!drop(LiveControls) && !drop(AlwaysLiveControls)) return;
    if (Speller) control->SetLiveSpeller(nullptr);
    ApplySpellerLive();
}

void TZQ9CorrectorOrtografic::SetLiveSpelling(bool value) {
    // Stored before the speller is made and kept if that fails, so the next AddControl tries again
    // to create one.
    LiveSpelling = value;
    if (value) {
        if (!CreateSpeller()) return;
        for (TSpellControl* c : LiveControls) c->SetLiveSpeller(Speller.get());
        for (TSpellControl* c : AlwaysLiveControls) c->SetLiveSpeller(Speller.get());
    } else if (Speller) {
        // Only the ordinary controls are switched off; the always-live ones keep the speller.
        for (TSpellControl* c : LiveControls) c->SetLiveSpeller(nullptr);
    }
    ApplySpellerLive();
}

void TZQ9CorrectorOrtografic::CheckActiveControl() {
    TSpellControl* focused = nullptr;
    for (auto* list : {&LiveControls, &AlwaysLiveControls})
        for (TSpellControl* c : *list)
            if (c->HasFocus()) focused = c;
    if (!focused) return;
    // Outside NORBELA a check also switches live spelling on for the registered controls; in
    // NORBELA it only makes sure a speller exists.
    if (ZQ7GLOB->ProgramName != "NORBELA")
        SetLiveSpelling(true);
    else
        CreateSpeller();
    if (!Speller) return;
    focused->CheckSpelling(*Speller);
}

void TZQ9CorrectorOrtografic::SaveUserDictionary() {
    if (!Speller || !Speller->CustomDictionary()) return;
    Speller->SaveCustomDictionary();
    // Called even when nothing was saved; the file times decide whether a copy is needed. If
    // saving raises, nothing is copied.
    StoreUserDictionaryFile(Speller->CustomDictionary()->FileName());
}

std::string TZQ9CorrectorOrtografic::MainDictionaryName() const {
    return Speller ? Speller->MainDictionaryName() : std::string();
}

intptr_t TZQ9CorrectorOrtografic::HandleMessage(unsigned message, intptr_t wParam) {
    switch (message) {
    case WM_ZQ_SPELLING:
        // Other values of wParam change nothing, so they can be used to ask for the current state.
        if (wParam == 0 || wParam == 1)
            SetLiveSpelling(wParam == 1);
        else if (wParam == -1)
            SetLiveSpelling(!LiveSpelling);
        else if (wParam == -3)
            CheckActiveControl();
        return LiveSpelling ? 1 : 0;
    case WM_ZQ_SPELL_REMOVE:
        // The sender must convert to TSpellControl* before casting to an integer, because this
        // cast does not adjust a pointer to a derived class.
        RemoveControl(reinterpret_cast<TSpellControl*>(wParam));
        return 0;
    case WM_ZQ_SPELL_ADD:
        AddControl(reinterpret_cast<TSpellControl*>(wParam), false);
        return 0;
    default:
        return 0;
    }
}
