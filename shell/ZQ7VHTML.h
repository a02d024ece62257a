// The compiled help file (".CHM") and the texts the help windows show: topic
// pages by context number, a control's help section as hint HTML, the links
// between help pages and the help file's word index.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The help file of the program: HelpFile with its extension changed to
// ".CHM", upper case.
std::string CompiledHelpFileName(const std::string& HelpFile);

// The largest page a help file is read with: a page claiming more is taken
// for damage.
constexpr unsigned long long MaxHelpPageSize = 32ull << 20;

// One open help file (the system's path). Pages are read by name; names are
// compared without regard to case, as the help files were written on Windows.
// The file is read in a process of its own each time, limited in memory and
// time: a damaged file fails its reading, never the program.
class TZQ7HelpFile {
public:
    explicit TZQ7HelpFile(const std::string& FileName);
    ~TZQ7HelpFile();
    TZQ7HelpFile(const TZQ7HelpFile&) = delete;
    TZQ7HelpFile& operator=(const TZQ7HelpFile&) = delete;
    bool IsOpen() const;
    // Its reading failed (a crash, too much memory or time, a page past the
    // limit): nothing more is read of it.
    bool Damaged() const;
    const std::string& FileName() const { return fileName_; }
    // The bytes of the file Name inside the help file; false (and Data empty)
    // when it cannot be read. A name that starts with "IDH_" loses everything
    // from its first "#".
    bool ReadPage(const std::string& Name, std::string& Data) const;
    // "idh_" + page + ".htm#idh_" + context when the help file's string table
    // places the context in another page, else "idh_" + context + ".htm".
    std::string TopicPageName(int Context) const;
    // The context's own section of its page as hint HTML ("++<html>..."), or
    // empty when the page has no anchor for it.
    std::string HelpHintText(int Context) const;
    // The pages (index numbers of the word index) that hold Word.
    std::vector<int> FindWordPages(const std::string& Word) const;
    // The search results page for Word over Pages; NotFound is the text shown
    // when there are none.
    std::string SearchResultsPage(const std::string& Word, const std::vector<int>& Pages,
                                  const std::string& NotFound) const;

private:
    void LoadTopicTable() const;
    std::string fileName_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What the help file's own text files say, read from their bytes: the
// string table's anchor topics ("idh_PPPPP.htm#idh_TTTTT": topic TTTTT in page
// PPPPP), a context's section of its page as hint HTML, the pages of the word
// index ("zoom_index.js") holding Word, and the search results page from the
// page list ("zoom_pageinfo.js").
void HelpTopicTable(const std::string& Strings, std::vector<std::string>& Topics, std::vector<std::string>& Pages);
std::string HelpHintOfPage(const std::string& Page, int Context);
std::vector<int> HelpWordPages(const std::string& IndexScript, const std::string& Word);
std::string HelpSearchResults(const std::string& PageInfoScript, const std::string& Word, const std::vector<int>& Pages,
                              const std::string& NotFound);

// The process-wide help file of that name (opened on first use, kept; a
// damaged one is opened again once the file changed).
TZQ7HelpFile& HelpFileFor(const std::string& FileName);

// "%.5d" of a context number.
std::string FiveDigits(int Context);

// A page's pop-up links made inert (turned into comments).
bool HasPopupLinks(const std::string& Html);
std::string NeutralisePopupLinks(const std::string& Html);

// Pages joined one after the other: the document so far gets exactly three
// line breaks before its end.
std::string AppendHelpPage(const std::string& Shown, const std::string& Page);

// A help link "#?tagmenu=TOPIC&tagfinestra=W&tagsheet=P&tagfocus=F#": the
// number of the asked part (0 topic, 1 window, 2 page, 3 focus, 4 click), 0
// when absent.
enum THelpLinkPart { hlTopic = 0, hlWindow = 1, hlPage = 2, hlFocus = 3, hlClick = 4 };
int HelpLinkNumber(const std::string& Link, int Part);

// The context a link between help topics opens: the number after "#IDH_",
// else after "IDH_"; -1 when the link names no topic ("IDH_00000.HTM" names
// context 0).
int HelpTopicOfLink(const std::string& Link);

// What a click on a link of a help page asks for.
struct THelpLinkAction {
    enum TKind {
        Viewer,       // the viewer follows it itself
        Browser,      // Target is a web address for the desktop's browser
        Program,      // Target is a program with Arguments
        Uninstall,    // the system's programs and features
        UserList,     // the user selection of the main window
        MenuLink,     // Target is a help link to a menu operation
    } Kind = Viewer;
    std::string Target;
    std::string Arguments;
};
// Site is the maker's web address (ends with "/"); Document the page shown;
// ProgramName and Language (2 Catalan) for the maker's download pages.
THelpLinkAction ClassifyHelpLink(const std::string& Link, const std::string& Document, const std::string& Site,
                                 const std::string& ProgramName, int Language);

// The hint kinds by their first two characters.
enum THintKind { hkOrdinary, hkHelp, hkRich };
THintKind HintKindOf(const std::string& Hint);
// The text of a hint line without its bold, underline, strike, italic and
// line-break tags.
std::string StripHintTags(const std::string& Text);
// A hint as HTML. Width is the widest line of an ordinary hint, measured by
// Measure(text, bold); FooterText is what the help footer says.
std::string HintToHtml(const std::string& Hint, int& Width,
                       const std::function<int(const std::string& Text, bool Bold)>& Measure,
                       const std::string& FooterText);

// The chapter around Page (five digits) as the contents page lists it: the
// pages of the section that holds it (or of its own entry and the entries
// below it), in the list's order; empty when the contents page does not list it.
std::vector<std::string> HelpChapterPages(const std::string& Contents, const std::string& Page);
