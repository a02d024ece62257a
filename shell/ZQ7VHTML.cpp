/*
 * Serves the program's help out of a compiled help file and turns its pages into topic pages,
 * hints, search results and chapter lists. Building a TZQ7HelpFile checks the header and has a
 * child process list the stored names; ReadPage then finds a name regardless of case and has
 * another child fetch its bytes. Most text work is done by free functions that take plain strings,
 * so the methods only supply the right page to them. HelpFileFor keeps one object per file name
 * behind a mutex and makes a new one when the file was missing or a damaged one has changed.
 */
#include "shell/ZQ7VHTML.h"

#include <chm_lib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"

namespace {

// Changes ASCII letters only and never the length, so an offset found in the result is valid in
// the original; ClassifyHelpLink relies on that.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Empty text does not count as a number, hence the test before the loop.
bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Leading digits only: links carry their numbers followed by other text.
int leadingNumber(const std::string& s) {
    // The loop takes no further digit once n reaches 100000000, so the largest result is
    // 999999999, which fits an int. "120&tag" gives 120; text that does not begin with a digit, a
    // leading blank included, gives 0.
    long long n = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000000; ++i) n = n * 10 + (s[i] - '0');
    return static_cast<int>(n);
}

// In one pass: replacing in place moves the rest of the text at every match.
std::string replaceAll(const std::string& s, const std::string& from, const std::string& to) {
    // An empty search text would be found at every position without moving on, and the loop would
    // not end.
    if (from.empty()) return s;
    std::string out;
    size_t at = 0;
    for (size_t hit = s.find(from); hit != std::string::npos; hit = s.find(from, at)) {
        // Only the source is searched, never the output, so a replacement that contains the
        // searched text is not replaced again.
        out.append(s, at, hit - at);
        out += to;
        at = hit + from.size();
    }
    out.append(s, at, std::string::npos);
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The sizes are compared first because the subtraction would wrap when the tail is longer than
    // the text.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Lines of a text file of the help file: they end at a carriage return; line
// feeds and bells are dropped.
std::vector<std::string> helpLines(const std::string& Data) {
    // There is one line from the start, so the result is never empty, and text that ends in a
    // carriage return yields a last empty line.
    std::vector<std::string> lines(1);
    for (char c : Data) {
        if (c == '\r') lines.emplace_back();
        else if (c != '\n' && c != '\a') lines.back() += c;
    }
    return lines;
}

// The next double-quoted field from At on; At moves past it.
bool quotedField(const std::string& s, size_t& At, std::string& Field) {
    // When a quote is missing, At and Field keep their values; HelpSearchResults counts on it for
    // entries without title or description.
    const size_t open = s.find('"', At);
    if (open == std::string::npos) return false;
    const size_t close = s.find('"', open + 1);
    if (close == std::string::npos) return false;
    Field = s.substr(open + 1, close - open - 1);
    At = close + 1;
    return true;
}

}  // namespace

std::string CompiledHelpFileName(const std::string& HelpFile) {
    return UpperCase(ChangeFileExt(HelpFile, ".chm"));
}

std::string FiveDigits(int Context) {
    // 42 becomes "00042" and -7 becomes "-00007"; numbers of more than five digits keep them all.
    std::string s = std::to_string(Context < 0 ? -Context : Context);
    if (s.size() < 5) s.insert(0, 5 - s.size(), '0');
    return Context < 0 ? "-" + s : s;
}

// ---- the help file read apart -----------------------------------------------
//
// The help file is walked by chmlib, which trusts what the file claims: a
// damaged one crashed it, made it allocate gigabytes or loop for ever. So
// every walk happens in a process of its own (forked, limited in memory and
// time) that writes what it read into a pipe; its failure is this file's
// failure, and the program goes on.

extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace {

// Limits both the child's processor time and its running time; the parent waits two seconds
// longer, so a stuck child normally ends by its own limits.
constexpr int HelpReadSeconds = 5;
// More than this makes readApart give up, and the constructor then takes the file for damaged.
constexpr size_t HelpNamesLimit = 16u << 20;  // the bytes of all the names

// hrNames sends every stored path followed by a zero byte; hrPage sends the raw bytes of one page.
enum THelpRequest { hrNames, hrPage };

// A pipe may accept only part of the data, so the rest is offered again. An interrupted call is
// repeated; a result of zero counts as failure, which keeps the loop from running for ever.
bool writeAll(int Fd, const void* Data, size_t Size) {
    const char* p = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t n = ::write(Fd, p, Size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        Size -= static_cast<size_t>(n);
    }
    return true;
}

// The virtual size of this process in bytes, from /proc (0 when unknown).
uint64_t virtualSize() {
    // The first number in statm is the total size in pages, hence the product with the page size.
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const int got = std::fscanf(f, "%llu", &pages);
    std::fclose(f);
    return got == 1 ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Put together byte by byte, so neither alignment nor the machine's byte order matters. The top
// byte is made unsigned before the shift, since a value of 128 or more would run into the sign bit
// of an int.
uint32_t le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// The compiled help file's own header and directory header, checked against
// the file before chmlib trusts them: chmlib allocates a directory chunk of
// the size the file claims, and walks chunks by the counts it claims.
bool headerFits(int Fd, uint64_t Size) {
    unsigned char h[0x60] = {};
    if (Size < sizeof h || ::pread(Fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    if (std::memcmp(h, "ITSF", 4) != 0) return false;
    const uint32_t version = le32(h + 4);
    if (version != 2 && version != 3) return false;
    const uint64_t directory = le64(h + 0x48), directoryLength = le64(h + 0x50);
    // The offset is tested first so that the subtraction cannot wrap; adding the two claimed
    // values could overflow and pass.
    if (directory > Size || directoryLength > Size - directory) return false;
    if (version == 3 && le64(h + 0x58) > Size) return false;
    unsigned char d[0x54] = {};
    // The directory must be long enough for the header that is read here, or the fields below
    // would come from other data.
    if (directoryLength < sizeof d || ::pread(Fd, d, sizeof d, static_cast<off_t>(directory)) != static_cast<ssize_t>(sizeof d))
        return false;
    if (std::memcmp(d, "ITSP", 4) != 0) return false;
    const uint32_t headerLength = le32(d + 8), chunk = le32(d + 16), chunks = le32(d + 44);
    if (headerLength < sizeof d || headerLength > directoryLength) return false;
    // the chunks the help compilers write are 4 or 8 KB; all of them in the directory
    if (chunk < 512 || chunk > 65536) return false;
    // Dividing avoids the overflow a product of two claimed numbers could have, and the lower
    // bound on the chunk size rules out a division by zero. A directory of 8276 bytes with a
    // header of 84 and chunks of 4096 has room for 2 chunks.
    return chunks <= (directoryLength - headerLength) / chunk;
}

// The context handed through chmlib's C callback. Failed tells serveRequest that a write stopped
// the walk, since the result of chm_enumerate is not looked at.
struct TEnumerate {
    int Fd;
    bool Failed;
};

// In the child: what Request asks of the help file at Native into Fd; the
// exit code (0 when all was written).
int serveRequest(const char* Native, THelpRequest Request, const char* Name, int Fd) {
    // The exit codes: 2 the file does not open, 3 the names could not be written, 4 there is no
    // such page, 5 the page claims too much, 6 a piece could not be read or written. readApart
    // treats 4 apart from the others. The handle is left open because the process exits right
    // after.
    chmFile* file = chm_open(Native);
    if (!file) return 2;
    if (Request == hrNames) {
        TEnumerate e{Fd, false};
        chm_enumerate(
            file, CHM_ENUMERATE_ALL,
            [](chmFile*, chmUnitInfo* ui, void* context) {
                auto* e = static_cast<TEnumerate*>(context);
                // The length is bounded by the array in case the path has no end mark. The zero
                // byte written after it is what the constructor splits the list at.
                const size_t n = strnlen(ui->path, sizeof ui->path);
                if (!writeAll(e->Fd, ui->path, n) || !writeAll(e->Fd, "", 1)) {
                    e->Failed = true;
                    return CHM_ENUMERATOR_FAILURE;
                }
                return CHM_ENUMERATOR_CONTINUE;
            },
            &e);
        return e.Failed ? 3 : 0;
    }
    chmUnitInfo ui{};
    if (chm_resolve_object(file, Name, &ui) != CHM_RESOLVE_SUCCESS) return 4;
    // the length is the file's claim: checked before anything is read for it
    if (ui.length > MaxHelpPageSize) return 5;
    unsigned char buffer[65536];
    for (LONGUINT64 at = 0; at < ui.length;) {
        // A page of 100000 bytes goes out as 65536 and then 34464.
        const LONGINT64 want = static_cast<LONGINT64>(std::min<LONGUINT64>(sizeof buffer, ui.length - at));
        const LONGINT64 got = chm_retrieve_object(file, &ui, buffer, at, want);
        // A short or negative count differs from the wanted one, so the test stops there before
        // the count is cast to an unsigned size.
        if (got != want || !writeAll(Fd, buffer, static_cast<size_t>(got))) return 6;
        at += static_cast<LONGUINT64>(got);
    }
    return 0;
}

// Runs Request in a child process; Out gets what it wrote, at most Limit
// bytes. False when the child failed, was killed, took too long or wrote
// more: the help file is then taken for damaged (Damaged), or the page for
// missing (a child that ended by itself with code 4).
bool readApart(const std::string& Native, THelpRequest Request, const std::string& Name, size_t Limit,
               std::string& Out, bool& Damaged) {
    Out.clear();
    Damaged = false;
    int fds[2];
    // A failed pipe or fork leaves Damaged false, so ReadPage does not blame the file for it. The
    // close-on-exec flag keeps the pipe out of programs started meanwhile from another thread.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // what the child needs is made before it exists: it only calls chmlib
    const std::string native = Native, name = Name;
    // Measured before the fork, so that the child does no file reading of its own to learn it.
    const uint64_t size = virtualSize();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // a build with address checks (the fuzzing one) would report the
        // child's end as the program's: it is the help file's, said above
        if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
        // the program's own handlers of faults (its error report) stay out
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM, SIGXCPU, SIGPIPE})
            ::signal(sig, SIG_DFL);
        // room for what the file holds, not for what it claims; a program
        // built with address checks reserves terabytes and is left as it is
        if (size > 0 && size < (uint64_t(1) << 40)) {
            // The child starts with all the address space of the program, and the limit counts it
            // too, so the allowance is added on top: a program of 200 MB gives a limit of 968 MB.
            const rlimit memory{size + (uint64_t(768) << 20), size + (uint64_t(768) << 20)};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        // The soft limit raises SIGXCPU and the hard one, a second later, kills. Processor time
        // does not pass while a process waits, so the alarm covers a child that merely hangs.
        const rlimit cpu{HelpReadSeconds, HelpReadSeconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::alarm(HelpReadSeconds);
        ::_exit(serveRequest(native.c_str(), Request, name.c_str(), fds[1]));
    }
    ::close(fds[1]);
    // The write end had to be closed in the parent first, or the read below would never see the
    // end of the data. The steady clock is not moved by a change of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(HelpReadSeconds + 2);
    bool overflow = false, late = false;
    char buffer[65536];
    for (;;) {
        // Worked out anew each round against one fixed deadline, so a child that sends a few bytes
        // now and then gains no extra time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            late = ready == 0;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that the child's end of the pipe is closed and everything it wrote has been
        // read.
        if (n <= 0) break;
        // Tested before appending, so Out never grows beyond Limit.
        if (Out.size() + static_cast<size_t>(n) > Limit) {
            overflow = true;
            break;
        }
        Out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // A child given up on may still be running, and the wait below would last as long as it does.
    if (late || overflow) ::kill(pid, SIGKILL);
    int status = 0;
    // The child is waited for in every case, otherwise it would remain as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code; -1 stands for that and so counts as damage.
    const bool ended = WIFEXITED(status);
    const int code = ended ? WEXITSTATUS(status) : -1;
    if (!late && !overflow && ended && code == 0) return true;
    // A failed request hands back nothing, not the part that arrived before the failure.
    Out.clear();
    // a page the file does not hold is no damage of the file
    Damaged = !(ended && code == 4);
    return false;
}

}  // namespace

// native is set last in the constructor, so when it is not empty the names are complete. A later
// failure in ReadPage sets damaged but leaves native, so a file can be open and damaged at once.
struct TZQ7HelpFile::Impl {
    std::string native;  // empty when the file is not there or not readable
    bool damaged = false;
    // Lower-case name -> the name as stored, for names that differ in case.
    std::map<std::string, std::string> names;
    // Mutable because LoadTopicTable is const and fills the two lists at the first need.
    mutable std::once_flag topicsOnce;
    // Parallel lists: the topic at an index is an anchor inside the page at the same index, both
    // as five digits.
    mutable std::vector<std::string> topics, pages;
};

TZQ7HelpFile::TZQ7HelpFile(const std::string& FileName) : fileName_(FileName), impl_(std::make_unique<Impl>()) {
    const std::string native = FileName.empty() ? std::string() : MapPath(FileName);
    struct stat st{};
    // only a file: a pipe or a device would have the reading wait for ever
    if (native.empty() || ::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    {
        // The non-blocking flag matters if the path has become a pipe since the stat: opening one
        // would otherwise wait for a writer. A file that may not be opened counts as absent, not
        // as damaged.
        const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return;
        const bool fits = headerFits(fd, static_cast<uint64_t>(st.st_size));
        ::close(fd);
        if (!fits) {
            impl_->damaged = true;
            return;
        }
    }
    std::string list;
    bool damaged = false;
    // Here any failure marks the file as damaged, without regard to what readApart says of the
    // cause.
    if (!readApart(native, hrNames, "", HelpNamesLimit, list, damaged)) {
        impl_->damaged = true;
        return;
    }
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\0', at);
        if (end == std::string::npos) end = list.size();
        const std::string path = list.substr(at, end - at);
        // When two stored names differ only in case, emplace keeps the first.
        impl_->names.emplace(lower(path), path);
        at = end + 1;
    }
    // Only now does IsOpen become true; each earlier return leaves it false.
    impl_->native = native;
}

TZQ7HelpFile::~TZQ7HelpFile() = default;

bool TZQ7HelpFile::IsOpen() const { return !impl_->native.empty(); }
bool TZQ7HelpFile::Damaged() const { return impl_->damaged; }

bool TZQ7HelpFile::ReadPage(const std::string& Name, std::string& Data) const {
    Data.clear();
    if (impl_->native.empty() || impl_->damaged) return false;
    std::string name = Name;
    // Drops the anchor, so "idh_00012.htm#idh_00034" reads "idh_00012.htm". It is limited to names
    // with this prefix because internal names such as "#STRINGS" begin with the same sign and must
    // keep it.
    if (UpperCase(name.substr(0, 4)) == "IDH_") name = name.substr(0, name.find('#'));
    if (name.empty()) return false;
    // The stored names are looked up with a leading slash, which callers may leave out.
    if (name[0] != '/') name.insert(0, "/");
    const auto found = impl_->names.find(lower(name));
    if (found == impl_->names.end()) return false;
    bool damaged = false;
    if (readApart(impl_->native, hrPage, found->second, MaxHelpPageSize, Data, damaged)) return true;
    // one failure is enough: a damaged file is not walked again and again
    if (damaged) impl_->damaged = true;
    return false;
}

// Goes through zero-terminated strings and appends to both lists in step; strings of another shape
// are passed over, and a last one without its zero still counts.
void HelpTopicTable(const std::string& Strings, std::vector<std::string>& Topics, std::vector<std::string>& Pages) {
    size_t start = 0;
    while (start < Strings.size()) {
        size_t end = Strings.find('\0', start);
        if (end == std::string::npos) end = Strings.size();
        const std::string s = Strings.substr(start, end - start);
        // "idh_PPPPP.htm#idh_TTTTT": an anchor topic inside another page.
        if (s.size() > 22 && allDigits(s.substr(4, 5)) && allDigits(s.substr(s.size() - 5))) {
            // "idh_00012.htm#idh_00034" has 23 characters and gives topic "00034" in page "00012".
            // Only the length and the two groups of digits are tested, not the text between them.
            Topics.push_back(s.substr(s.size() - 5));
            Pages.push_back(s.substr(4, 5));
        }
        start = end + 1;
    }
}

void TZQ7HelpFile::LoadTopicTable() const {
    // Done once per object, even when the page cannot be read: the lists then stay empty and
    // TopicPageName falls back to a page of the topic's own.
    std::call_once(impl_->topicsOnce, [this] {
        std::string data;
        if (ReadPage("#STRINGS", data)) HelpTopicTable(data, impl_->topics, impl_->pages);
    });
}

std::string TZQ7HelpFile::TopicPageName(int Context) const {
    LoadTopicTable();
    // If the table puts topic 34 inside page 12 the result is "idh_00012.htm#idh_00034", otherwise
    // "idh_00034.htm". The lists hold five digits, so the number must be padded before comparing.
    const std::string c = FiveDigits(Context);
    for (size_t i = 0; i < impl_->topics.size(); ++i)
        if (impl_->topics[i] == c) return "idh_" + impl_->pages[i] + ".htm#idh_" + c;
    return "idh_" + c + ".htm";
}

// Cuts the text of one topic out of a page that may hold several: from the paragraph around its
// anchor to the next anchor. Returns empty text when the anchor is missing or not closed.
std::string HelpHintOfPage(const std::string& Page, int Context) {
    const std::string id = "IDH_" + FiveDigits(Context);
    const std::string page = Page.substr(0, Page.find('\0'));
    // Searches run on this copy and cuts on the page itself, so upper-casing has to leave every
    // character at its offset.
    const std::string upper = UpperCase(page);
    const size_t anchor = upper.find("<A NAME=\"" + id);
    if (anchor == std::string::npos) return "";
    size_t start = anchor;
    std::string prefix;
    // The nearest paragraph start before the anchor is kept so that the hint retains its style. An
    // anchor at 0 has nothing before it, and subtracting 1 there would wrap.
    const size_t para = anchor == 0 ? std::string::npos : upper.rfind("<P", anchor - 1);
    if (para != std::string::npos) {
        prefix = page.substr(para, anchor - para);
        start = para;
    }
    const size_t endOfAnchor = upper.find("/A>", start);
    if (endOfAnchor == std::string::npos) return "";
    std::string text = "<html>" + prefix + page.substr(endOfAnchor + 3);
    // The next named anchor begins another topic. This search, unlike those above, depends on
    // lower case.
    const size_t next = text.find("<a name");
    if (next != std::string::npos) text.resize(next);
    // Drops whatever follows the last closing tag, and the blanks in front of that tag.
    const size_t close = text.rfind("</");
    if (close != std::string::npos) {
        const size_t gt = text.find('>', close);
        const std::string tag = gt == std::string::npos ? text.substr(close) : text.substr(close, gt - close + 1);
        text = Trim(text.substr(0, close)) + Trim(tag);
    }
    const size_t html = text.find("</html>");
    if (html != std::string::npos) text.resize(html + 7);
    // The two plus signs make HintKindOf recognise the text as a help hint.
    return "++" + text;
}

std::string TZQ7HelpFile::HelpHintText(int Context) const {
    std::string page;
    // The result is not tested because a failed read leaves the page empty, which gives an empty
    // hint.
    ReadPage(TopicPageName(Context), page);
    return HelpHintOfPage(page, Context);
}

// Looks a word up in the search index script. A line holds the word followed by pairs of numbers,
// and the first of each pair is a page number that HelpSearchResults understands.
std::vector<int> HelpWordPages(const std::string& IndexScript, const std::string& Word) {
    std::vector<int> pages;
    const std::vector<std::string> lines = helpLines(IndexScript);
    size_t i = 0;
    std::string line;
    for (; i < lines.size(); ++i) {
        // Blanks are removed only for the test, so the assignment is found with or without blanks
        // around the equals sign; the rest of the line is taken from the unpacked text.
        const std::string packed = replaceAll(lines[i], " ", "");
        if (packed.find("dictwords=[") != std::string::npos) {
            line = lines[i].substr(lines[i].find('[') + 1);
            break;
        }
    }
    const std::string word = UpperCase(Trim(Word));
    // The first round works on what follows the bracket in the line just found, later ones on
    // whole lines. Without such a line i is already at the end and the result is empty.
    for (; i < lines.size(); line = ++i < lines.size() ? lines[i] : std::string()) {
        const size_t bracket = line.find(']');
        const bool last = bracket != std::string::npos;
        // The text before the closing bracket is still handled, and the loop ends after it.
        if (last) line.resize(bracket);
        // Quotes and commas are deleted, not turned into blanks, so the fields are told apart by
        // blanks alone.
        line = Trim(replaceAll(replaceAll(line, "\"", ""), ",", ""));
        std::vector<std::string> words;
        for (size_t at = 0; at < line.size();) {
            const size_t blank = line.find(' ', at);
            const std::string w = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
            if (!w.empty()) words.push_back(w);
            if (blank == std::string::npos) break;
            at = blank + 1;
        }
        if (words.empty()) break;
        // For "casa 12 3 40 1" the pages are 12 and 40. The search goes on after a match, so a
        // word listed twice yields the pages of both lines.
        if (UpperCase(words[0]) == word)
            for (size_t k = 1; k < words.size(); k += 2) pages.push_back(leadingNumber(words[k]));
        if (last) break;
    }
    return pages;
}

std::vector<int> TZQ7HelpFile::FindWordPages(const std::string& Word) const {
    std::string data;
    if (!ReadPage("zoom_index.js", data)) return {};
    return HelpWordPages(data, Word);
}

std::string HelpSearchResults(const std::string& PageInfoScript, const std::string& Word, const std::vector<int>& Pages,
                              const std::string& NotFound) {
    const std::vector<std::string> all = helpLines(PageInfoScript);
    std::vector<std::string> lines;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].find("pagedata") != std::string::npos) {
            const size_t open = all[i].find('[');
            // Page numbers are positions counted from here: page 0 is the rest of this line after
            // the bracket, page 1 the following line. A line without bracket still takes its
            // place, so the numbering holds.
            lines.push_back(open == std::string::npos ? std::string() : all[i].substr(open + 1));
            lines.insert(lines.end(), all.begin() + static_cast<long>(i) + 1, all.end());
            break;
        }
    const std::string word = UpperCase(Trim(Word));
    std::string entries;
    for (int page : Pages) {
        // Numbers from the index that the page list does not have are skipped.
        if (page < 0 || static_cast<size_t>(page) >= lines.size()) continue;
        std::string text = Trim(lines[static_cast<size_t>(page)]);
        std::string address, title, description;
        size_t at = 0;
        if (text.rfind("[\"./", 0) == 0) {
            // Removes the bracket, the quote and the "./" in front of the address, which then runs
            // to the next quote; At goes just behind that, ready for the title.
            text = text.substr(4);
            const size_t quote = text.find('"');
            address = text.substr(0, quote);
            at = quote == std::string::npos ? text.size() : quote + 1;
        } else if (!quotedField(text, at, address)) {
            continue;
        }
        quotedField(text, at, title);
        quotedField(text, at, description);
        const std::string entry = "<B><a href=\"" + address + "\">" + title + "</a></B><BR></BR>" + description +
                                  "<BR></BR><BR></BR>";
        // Pages with the word in their title go to the front, each before the earlier ones: with
        // matches in the titles of A and C but not B, the pages A, B, C come out as C, A, B.
        if (!word.empty() && UpperCase(title).find(word) != std::string::npos) entries = entry + entries;
        else entries += entry;
    }
    std::string html = "<html><head></head><body>";
    html += entries.empty() ? NotFound : "<br></br>" + entries;
    return html + "</body></html>";
}

std::string TZQ7HelpFile::SearchResultsPage(const std::string& Word, const std::vector<int>& Pages,
                                            const std::string& NotFound) const {
    std::string data;
    ReadPage("zoom_pageinfo.js", data);
    return HelpSearchResults(data, Word, Pages, NotFound);
}

TZQ7HelpFile& HelpFileFor(const std::string& FileName) {
    // Held also while a file is being read, so a second caller waits for it even if it wants
    // another file.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<TZQ7HelpFile>> files;
    std::lock_guard<std::mutex> guard(lock);
    // The map owns the objects and its key ignores case. Making a new object destroys the old one,
    // so the returned reference is to be asked for again, not kept across calls.
    std::unique_ptr<TZQ7HelpFile>& f = files[UpperCase(FileName)];
    // A help file that was missing is looked for again: it may have been
    // installed since. A damaged one is read again only once it changed.
    struct stat st{};
    const std::string native = FileName.empty() ? std::string() : MapPath(FileName);
    const bool there = !native.empty() && ::stat(native.c_str(), &st) == 0;
    // Joins time and size in one number that changes when either of them alone changes; 0 means
    // that the file is not there.
    const int64_t stamp = there ? static_cast<int64_t>(st.st_mtime) * 1000003 + static_cast<int64_t>(st.st_size) : 0;
    static std::map<std::string, int64_t> stamps;
    int64_t& seen = stamps[UpperCase(FileName)];
    if (!f || (!f->IsOpen() && !f->Damaged()) || (f->Damaged() && stamp != seen)) {
        f = std::make_unique<TZQ7HelpFile>(FileName);
        seen = stamp;
    }
    return *f;
}

bool HasPopupLinks(const std::string& Html) { return Html.find("<a href=\"javascript:hhctrl_") != std::string::npos; }

// Hides popup links by wrapping them in a comment instead of removing them. The first two
// replacements open the comment before the link, and the third closes it where the link ends in
// its small picture, so the patterns have to be changed together.
std::string NeutralisePopupLinks(const std::string& Html) {
    std::string s = replaceAll(Html, " </span><a href=\"javascript:hhctrl_", "</span><!--<a hrefKv=\"javascript:hhctrl_");
    s = replaceAll(s, " <a href=\"javascript:hhctrl_", "<!--<a href=\"javascript:hhctrl_");
    s = replaceAll(s, "<img src=\"linkchmKv.png\" width=\"9\" height=\"10\" border=\"0\" alt=\"\"></a>", "</a>-->");
    // Two blanks after a hidden link become one.
    return replaceAll(s, "</a>-->  ", "</a>--> ");
}

std::string AppendHelpPage(const std::string& Shown, const std::string& Page) {
    if (Trim(Shown).empty()) return Page;
    // Breaks added by an earlier call are taken out before new ones go in; otherwise the gap
    // between the first pages would grow with each page appended.
    std::string s = replaceAll(Shown, "<br/><br/><br/></body>", "</body>");
    return replaceAll(s, "</body>", "<br/><br/><br/></body>") + Page;
}

int HelpLinkNumber(const std::string& Link, int Part) {
    // Drops the first 10 characters and the last one, the wrapping around the link's parameters.
    // Anything shorter than 12 characters leaves nothing, and every part is then 0.
    const std::string s = Link.size() > 11 ? Trim(Link.substr(10, Link.size() - 11)) : std::string();
    std::string topic = s, window, page, focus, click;
    // Cuts Text at Key and puts what followed into After; without the key both stay as they were,
    // which lets the calls below be chained.
    auto split = [](std::string& Text, const std::string& Key, std::string& After) {
        const size_t at = Text.find(Key);
        if (at == std::string::npos) return false;
        After = Text.substr(at + Key.size());
        Text.resize(at);
        return true;
    };
    const size_t at = s.find("&tagfinestra=");
    if (at != std::string::npos) {
        // "120&tagfinestra=45&tagsheet=3&tagfocus=7" gives topic 120, window 45, page 3, focus 7
        // and click 0.
        window = Trim(s.substr(at + 13, 255));
        topic = s.substr(0, at);
        if (split(window, "&tagsheet=", page)) {
            // Focus and click exclude each other: the click is looked for only when there is no
            // focus.
            if (!split(page, "&tagfocus=", focus)) split(page, "&tagclick=", click);
        } else if (!split(window, "&tagfocus=", focus)) {
            split(window, "&tagclick=", click);
        }
    } else {
        // Without a window only a click can follow. The topic keeps the whole text, as
        // leadingNumber stops at the first character that is no digit.
        const size_t c = s.find("&tagclick=");
        if (c != std::string::npos) click = s.substr(c + 10);
    }
    switch (Part) {
        case hlTopic: return leadingNumber(topic);
        case hlWindow: return leadingNumber(window);
        case hlPage: return leadingNumber(page);
        case hlFocus: return leadingNumber(focus);
        case hlClick: return leadingNumber(click);
        default: return 0;
    }
}

// The anchor's number goes before the page's: "idh_00012.htm#idh_00034" gives 34, while
// "idh_00012.htm#top" gives 12. -1 means that the link names no topic.
int HelpTopicOfLink(const std::string& Link) {
    const std::string u = UpperCase(Link);
    const size_t idh = u.find("IDH_");
    if (idh == std::string::npos) return -1;
    const size_t hash = u.find("#IDH_");
    int context = hash == std::string::npos ? 0 : leadingNumber(u.substr(hash + 5));
    if (context == 0) context = leadingNumber(u.substr(idh + 4));
    if (context != 0) return context;
    // leadingNumber gives 0 both for a real zero and for missing digits; only the exact name of
    // page zero is accepted as topic 0.
    return u.substr(idh) == "IDH_00000.HTM" ? 0 : -1;
}

THelpLinkAction ClassifyHelpLink(const std::string& Link, const std::string& Document, const std::string& Site,
                                 const std::string& ProgramName, int Language) {
    // Each return before Kind is set hands back the action as it was created, which is the answer
    // for links not recognised here.
    THelpLinkAction a;
    const std::string lowerLink = lower(Link);
    // An empty Site has to be ruled out, since every link begins with empty text.
    const bool maker = !Site.empty() && lowerLink.rfind(lower(Site), 0) == 0;
    if (maker && (endsWith(lowerLink, ".htm") || endsWith(lowerLink, ".html"))) {
        a.Kind = THelpLinkAction::Browser;
        a.Target = Link;
        return a;
    }
    if (maker && lowerLink.find(".php") != std::string::npos) {
        a.Kind = THelpLinkAction::Browser;
        a.Target = Link;
        if (Link.find("Kvcomplementos.php") != std::string::npos)
            a.Target += (Language == 2 ? "?idi=cat&prg=" : "?idi=esp&prg=") + ProgramName;
        return a;
    }
    if (!endsWith(lowerLink, ".hhclick()")) return a;
    // "javascript:ID.hhclick()": the button object of the page with that id.
    const size_t colon = Link.find(':');
    // The last 10 characters are ".hhclick()", so "javascript:Boton.hhclick()" gives "Boton".
    // Without a colon the id starts at the beginning of the link.
    const std::string id =
        Link.substr(colon == std::string::npos ? 0 : colon + 1,
                    Link.size() - 10 - (colon == std::string::npos ? 0 : colon + 1));
    size_t idAt = Document.find("id=" + id);
    if (idAt == std::string::npos) idAt = Document.find("id=\"" + id + "\"");
    // An empty id would match the first id attribute of the document, whichever object it belongs
    // to.
    if (id.empty() || idAt == std::string::npos) return a;
    // The element is bounded by the nearest object start before the id and the first object end
    // after it.
    const size_t open = Document.rfind("<object ", idAt);
    const size_t close = Document.find("</object>", idAt);
    if (open == std::string::npos || close == std::string::npos) return a;
    std::string element = Document.substr(open, close + 9 - open);
    // Brings the extension to one spelling, whatever its case, for the search below. The
    // replacement has the same length, so going on 4 characters further is right.
    for (size_t at = lower(element).find(".exe"); at != std::string::npos; at = lower(element).find(".exe", at + 4))
        element.replace(at, 4, ".EXE");
    const size_t exe = element.find(".EXE,");
    if (exe != std::string::npos) {
        const size_t value = element.rfind("value=\",", exe);
        if (value == std::string::npos) return a;
        a.Kind = THelpLinkAction::Program;
        // A value of ",SETUP.EXE,/a" gives the target "SETUP.EXE" and the arguments "/a", which
        // run to the closing quote.
        a.Target = element.substr(value + 8, exe + 4 - value - 8);
        const size_t quote = element.find('"', exe + 5);
        a.Arguments = element.substr(exe + 5, quote == std::string::npos ? std::string::npos : quote - exe - 5);
        return a;
    }
    const size_t value = element.find("value=\",#");
    if (value == std::string::npos) return a;
    const size_t end = element.find("#,\">", value + 9);
    if (end == std::string::npos) return a;
    // Keeps the number sign at both ends of the command; the comparisons below and the target of a
    // menu link include them.
    const std::string command = Trim(element.substr(value + 8, end + 1 - value - 8));
    if (command == "#PANELCONTROL_AGREGARQUITARPROGRAMAS#") {
        a.Kind = THelpLinkAction::Uninstall;
    } else if (command == "#ZQ7USLIS#") {
        a.Kind = THelpLinkAction::UserList;
    } else if (command.find("#?tagmenu=") != std::string::npos) {
        a.Kind = THelpLinkAction::MenuLink;
        a.Target = command;
    }
    return a;
}

THintKind HintKindOf(const std::string& Hint) {
    if (Hint.rfind("++", 0) == 0) return hkHelp;
    if (Hint.rfind("+*", 0) == 0) return hkRich;
    return hkOrdinary;
}

// Used to measure a line as it will be seen. Tags in wholly upper or lower case go; mixed case and
// tags with attributes stay.
std::string StripHintTags(const std::string& Text) {
    static const char* const tags[] = {"<B>", "</B>", "<U>", "</U>", "<S>", "</S>", "<I>", "</I>", "<BR>", "<BR/>", "<BR />"};
    std::string s = Text;
    for (const char* t : tags) {
        s = replaceAll(s, t, "");
        s = replaceAll(s, lower(t), "");
    }
    return s;
}

// Width is only ever raised, so the caller's value on entry is the minimum. Rich and help hints
// return before any measuring and leave it alone.
std::string HintToHtml(const std::string& Hint, int& Width,
                       const std::function<int(const std::string& Text, bool Bold)>& Measure,
                       const std::string& FooterText) {
    // Gives a plain hint the leading plus sign as well, so that the code below can cut at the same
    // offset either way.
    const std::string hint = Hint.rfind('+', 0) == 0 ? Hint : "+" + Hint;
    if (HintKindOf(hint) == hkRich) return hint.substr(2);
    if (HintKindOf(hint) == hkHelp) {
        // The pattern includes the mark and the opening tag, so only a paragraph at the very start
        // of the hint gets the smaller margin. Those first 8 characters are dropped when the text
        // is put into the table below.
        const std::string text = replaceAll(hint, "++<html><p class=\"p_SUB-TEMA\">",
                                            "++<html><p class=\"p_SUB-TEMA\" style=\"margin-top: 2px;\">");
        const bool indented = text.find("++<html><p class=\"p_NORMAL-SANGRIA\"") != std::string::npos;
        const std::string body =
            indented ? "<body style=\"margin-left: -10px; margin-right: 10px; margin-top: 3px; margin-bottom: -3px;\">"
                     : "<body style=\"margin-top: 3px; margin-bottom: -3px;\">";
        const std::string h2 = std::string("h2 {margin-left:") + (indented ? "15" : "5") +
                               "px;margin-top:-10px;margin-bottom:0px;font-family: Arial,Tahoma;font-size: 8pt;"
                               "font-weight: bold}";
        return "<html><head>\r\n<link type=\"text/css\" href=\"styles.css\" rel=\"stylesheet\">\r\n"
               "<style type=\"text/css\">hr {border-top: 1px solid #A0A0A0;color: #FFFFFF;}" +
               h2 + "</style></head>\r\n" + body +
               "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"padding-left: 5px; padding-right: 0px; "
               "padding-bottom: 0px;\"><tr><td>" +
               text.substr(std::min<size_t>(8, text.size())) + "</td></tr></table><HR>" +
               "<h2><IMG align=\"MIDDLE\" src=\"ICONOAYUDA.BMP\"> Pulse [F1] para obtener m\xE1s ayuda</h2></body></html>";
    }
    std::vector<std::string> lines;
    {
        // The added carriage return closes the last line like the others, so there is always at
        // least one line.
        const std::string text = hint.substr(1) + "\r";
        size_t at = 0;
        for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', at)) {
            lines.push_back(text.substr(at, cr - at));
            at = cr + 1;
        }
    }
    std::string html;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // One bold tag anywhere has the whole line measured as bold.
        const bool bold = line.find("<B>") != std::string::npos || line.find("<b>") != std::string::npos;
        if (Measure) Width = std::max(Width, Measure(StripHintTags(line), bold));
        if (i == 0) {
            html += "<html><head><style type=\"text/css\">"
                    "h1 {margin-left:5px;margin-top:5px;font-family: Arial,Tahoma;font-size: 8pt;font-weight: bold;}"
                    "h3 {margin-left:5px;margin-right:3px;margin-top:3px;margin-bottom:6px;font-family: Arial,Tahoma;"
                    "font-size: 8pt;line-height: 10px;font-weight: normal;}"
                    "p {margin-left:15px;margin-right:5px;margin-top:-15px;font-family: Arial,Tahoma;font-size: 8pt;"
                    "font-weight: normal;}"
                    "h2 {margin-left:5px;margin-top:-10px;margin-bottom:7px;font-family: Arial,Tahoma;font-size: 8pt;"
                    "font-weight: bold}</style></head><body>";
            // A single line becomes ordinary text; with more lines the first is the heading, and a
            // paragraph is opened for the rest.
            html += lines.size() == 1 ? "<h3>" + line + "</h3>" : "<h1>" + line + "</h1><p>";
        } else if (i + 1 == lines.size() && line.find("+h=") != std::string::npos) {
            // The last line is only a mark that help exists: FooterText is shown in its place and
            // measured as bold.
            if (Measure) Width = std::max(Width, Measure(FooterText, true) + 20);
            html += "</p><HR style=\"border-top: 1px solid #A0A0A0; color: #FFFFFF;\"><h2><IMG align=\"MIDDLE\" "
                    "src=\"ICONOAYUDA.BMP\"> " +
                    FooterText + "</h2></html>";
        } else {
            html += line + "<BR>";
            if (i + 1 == lines.size()) html += "</FONT>";
        }
    }
    return html;
}

// Numbers the entries of the contents page by their indentation, then returns the pages of the
// section that Page belongs to, in the order of the contents. The result is empty when the
// contents do not list Page.
std::vector<std::string> HelpChapterPages(const std::string& Contents, const std::string& Page) {
    static const char* const headings[] = {">I.", ">II.", ">III.", ">IV.", ">V.", ">VI.", ">VII.", ">VIII.", ">IX.", ">X."};
    const std::string indentText = "px;\"><span style=\"", linkText = "<a href=\"idh_";
    struct TEntry {
        std::string Key, Page;
    };
    std::vector<TEntry> entries;
    int chapter = 0;
    int level[5] = {0, 0, 0, 0, 0};  // section, subsection, levels 3 to 5
    // False after a chapter heading or a section, until the first deeper entry has been numbered.
    bool subsectionSince = false;
    std::string remembered;
    bool inside = false;
    size_t start = 0;
    while (start <= Contents.size()) {
        size_t end = Contents.find_first_of("\r\n", start);
        if (end == std::string::npos) end = Contents.size();
        const std::string line = Contents.substr(start, end - start);
        start = end + 1;
        if (line.find("<!--ZOOMRESTART-->") != std::string::npos) {
            inside = true;
            continue;
        }
        // Entries count only between the two marks; the line with the stop mark is itself left
        // out.
        if (line.find("<!--ZOOMSTOP-->") != std::string::npos) inside = false;
        if (!inside) continue;
        bool heading = false;
        for (const char* h : headings) heading = heading || line.find(h) != std::string::npos;
        const size_t at = line.find(indentText);
        // An entry's title can contain the same numerals, so a line with the indentation text is
        // never taken for a chapter heading.
        if (heading && at == std::string::npos) {
            ++chapter;
            for (int& l : level) l = 0;
            subsectionSince = false;
            continue;
        }
        if (at == std::string::npos) continue;
        const size_t link = line.find(linkText);
        if (link == std::string::npos) {
            // An entry without a link closes the levels below it.
            for (int i = 1; i < 5; ++i) level[i] = 0;
            continue;
        }
        size_t d = at;
        while (d > 0 && line[d - 1] >= '0' && line[d - 1] <= '9') --d;
        // The digits just before the indentation text are the indent in pixels.
        const int indent = ValInt(line.substr(d, at - d));
        const std::string page = line.substr(link + linkText.size(), 5);
        auto bump = [&level](int i) {
            // Counting up at one level starts all deeper levels again.
            ++level[i];
            for (int j = i + 1; j < 5; ++j) level[j] = 0;
        };
        if (indent >= 10 && indent <= 16) {
            bump(0);
            subsectionSince = false;
        } else if (!subsectionSince) {
            // The first entry below a section becomes subsection 1 whatever its indent, so the
            // numbering never skips that level.
            level[1] = 1;
            for (int j = 2; j < 5; ++j) level[j] = 0;
            subsectionSince = true;
        } else if (indent >= 23 && indent <= 29) {
            bump(1);
        } else if (indent >= 35 && indent <= 41) {
            bump(2);
        } else if (indent >= 48 && indent <= 54) {
            bump(3);
        } else if (indent >= 61 && indent <= 67) {
            bump(4);
        }
        std::string key = "s" + IntToStr(chapter);
        for (int l : level)
            if (l != 0) key += "." + IntToStr(l);
        // When several entries lead to Page, the first one decides the section.
        if (page == Page && remembered.empty()) remembered = key;
        entries.push_back({key, page});
    }
    std::vector<std::string> pages;
    if (remembered.empty()) return pages;
    // The section above the entry when the list has it, else the entry itself.
    std::string chapterKey = remembered;
    const size_t dot = remembered.rfind('.');
    if (dot != std::string::npos) {
        // For "s1.1.2" this is "s1.1", so the result also covers the neighbours of the entry.
        const std::string parent = remembered.substr(0, dot);
        for (const TEntry& e : entries)
            if (e.Key == parent) chapterKey = parent;
    }
    for (const TEntry& e : entries) {
        const std::string full = e.Key + "-" + e.Page;
        // The dot or dash after the key matters: without it "s1.1" would also take in "s1.10".
        if (full.rfind(chapterKey + ".", 0) == 0 || full.rfind(chapterKey + "-", 0) == 0)
            pages.push_back(e.Page);
    }
    return pages;
}
