/*
 * Answers two shapes of file-class key from the desktop's own data, reading the files and the
 * environment afresh on each call and keeping no state between calls. An extension key goes
 * straight to the glob tables of the MIME database. A command key runs through a chain: the kind
 * is cut from the key, xdg-mime names the default .desktop id, the entry's Exec value is found and
 * split into arguments, the program is resolved to a path, and the arguments are joined again as a
 * quoted command line. A step that finds nothing yields an empty result, which the next step or
 * the caller turns into a missing key.
 */
#include "platform/win/DesktopFileClasses.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An unset variable and an empty one look the same to callers, which test only for empty.
std::string Env(const char* Name) {
    const char* v = std::getenv(Name);
    return v ? v : "";
}

// Empty items are dropped. "/a::/b" has size 6: start 0 gives "/a", start 3 finds a colon at once
// and adds nothing, start 4 gives "/b", and start 7 ends the loop.
std::vector<std::string> SplitList(const std::string& List) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= List.size()) {
        const size_t end = std::min(List.find(':', start), List.size());
        if (end > start) out.push_back(List.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The data folders of the desktop, the user's own first.
std::vector<std::string> DataFolders() {
    std::vector<std::string> dirs;
    std::string home = Env("XDG_DATA_HOME");
    if (home.empty() && !Env("HOME").empty()) home = Env("HOME") + "/.local/share";
    if (!home.empty()) dirs.push_back(home);
    std::string system = Env("XDG_DATA_DIRS");
    // An empty XDG_DATA_DIRS counts as unset, so the usual system folders still get searched.
    if (system.empty()) system = "/usr/local/share:/usr/share";
    for (const std::string& d : SplitList(system)) dirs.push_back(d);
    return dirs;
}

// Runs Program with Args (no shell) and gives its standard output's first
// line; empty when it cannot run or fails.
std::string FirstOutputLine(const std::vector<std::string>& Args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added, so the write end must be
    // copied onto standard output before both pipe ends are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in Args, which must stay alive and unchanged until the
    // spawn returns. The list needs the closing null pointer added next.
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading; while it stayed open, read would
    // never report the end of the output.
    close(pipeFds[1]);
    std::string out;
    if (started == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    // Nothing was started, so there is no child to wait for.
    if (started != 0) return {};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // Without a newline find gives npos, and substr then keeps the whole output.
    out = out.substr(0, out.find('\n'));
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

// The MIME type the database's globs give a file name: the highest weight of
// the first data folder that knows the extension.
std::string MimeTypeOfExtension(const std::string& Extension) {
    if (Extension.empty()) return {};
    const std::string name = "x." + Extension;
    for (const std::string& dir : DataFolders()) {
        std::ifstream globs(dir + "/mime/globs2");
        std::string line, best;
        // Starting below zero lets an entry of weight 0 still win.
        int bestWeight = -1;
        while (std::getline(globs, line)) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:glob[:flags]
            const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const size_t c = line.find(':', b + 1);
            // For "50:text/plain:*.txt" the colons are at a = 2 and b = 13, and c is npos, so the
            // glob is "*.txt" and the type is the 10 characters from position 3.
            const std::string glob = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            const bool caseSensitive = c != std::string::npos && line.find("cs", c) != std::string::npos;
            // Just plain "*.ext" globs count: literal names, a bare "*." and, two lines on,
            // extensions with further wildcards are passed over.
            if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0) continue;
            const std::string ext = glob.substr(2);
            if (ext.find_first_of("*?[") != std::string::npos) continue;
            // Case is ignored unless the line's flags field holds "cs", in which case the
            // extension must match exactly.
            if (caseSensitive ? ext != Extension : Lower(ext) != Lower(Extension)) continue;
            const int weight = std::atoi(line.substr(0, a).c_str());
            // The strict comparison keeps the earlier line when two have equal weight.
            if (weight > bestWeight) {
                bestWeight = weight;
                best = line.substr(a + 1, b - a - 1);
            }
        }
        if (!best.empty()) return best;
    }
    return {};
}

// The Exec value of the [Desktop Entry] group of a .desktop file id
// ("vendor-app.desktop" may live in applications/vendor/app.desktop).
std::string DesktopEntryExec(const std::string& Id) {
    // The id becomes part of a path below, so one that could lead out of the applications folder
    // is refused. An empty id, as a failed query gives, ends here too.
    if (Id.empty() || Id.find('/') != std::string::npos || Id.find("..") != std::string::npos) return {};
    // The id as it stands comes first, then one variant for each hyphen. "a-b-c.desktop" also
    // tries "a/b-c.desktop" and "a-b/c.desktop"; two hyphens are never replaced at once.
    std::vector<std::string> names{Id};
    for (size_t p = Id.find('-'); p != std::string::npos; p = Id.find('-', p + 1)) {
        std::string n = Id;
        n[p] = '/';
        names.push_back(n);
    }
    for (const std::string& dir : DataFolders())
        for (const std::string& n : names) {
            std::ifstream in(dir + "/applications/" + n);
            if (!in) continue;
            std::string line;
            bool inEntry = false;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line[0] == '[') {
                    // Other groups of the entry, such as its extra actions, can have Exec lines of
                    // their own, so the flag is set anew at each group heading.
                    inEntry = line == "[Desktop Entry]";
                    continue;
                }
                if (!inEntry || line.compare(0, 4, "Exec") != 0) continue;
                const size_t eq = line.find('=');
                // Only blanks may stand between "Exec" and the equals sign: "Exec = app" passes,
                // while a longer key that merely begins with "Exec" does not.
                if (eq == std::string::npos || line.find_first_not_of(' ', 4) != eq) continue;
                const size_t v = line.find_first_not_of(' ', eq + 1);
                // The first Exec line found ends the whole search, even when its value is empty.
                return v == std::string::npos ? std::string() : line.substr(v);
            }
        }
    return {};
}

// A program name as the desktop starts it: absolute, or found on PATH.
std::string ResolveProgram(const std::string& Name) {
    // A name with a slash is not looked up on PATH: it is taken if absolute, and a relative one
    // gives empty.
    if (Name.find('/') != std::string::npos) return fs::path(Name).is_absolute() ? Name : std::string();
    for (const std::string& dir : SplitList(Env("PATH"))) {
        const std::string p = dir + "/" + Name;
        // Directories usually pass the execute check as well, so they are ruled out separately.
        if (access(p.c_str(), X_OK) == 0 && !fs::is_directory(p)) return p;
    }
    return {};
}

}  // namespace

// Works in two passes, because quoting must be settled before field codes are replaced: File is
// inserted after the splitting, so blanks in it cannot break an argument apart.
std::vector<std::string> DesktopExecArguments(const std::string& Exec, const std::string& File) {
    // Words split on blanks; double quotes group and a backslash in them
    // takes the next character as it is.
    std::vector<std::pair<std::string, bool>> words;   // text, quoted
    std::string word;
    // "have" records that a word has begun even if it has no characters yet, so a pair of quotes
    // with nothing between them still yields an empty argument.
    bool have = false, quoted = false, inQuotes = false;
    for (size_t i = 0; i < Exec.size(); ++i) {
        const char c = Exec[i];
        if (inQuotes) {
            if (c == '"') inQuotes = false;
            else if (c == '\\' && i + 1 < Exec.size()) word += Exec[++i];
            else word += c;
        } else if (c == ' ' || c == '\t') {
            if (have) words.emplace_back(word, quoted);
            word.clear();
            have = quoted = false;
        } else if (c == '"') {
            inQuotes = quoted = have = true;
        } else {
            word += c;
            have = true;
        }
    }
    if (have) words.emplace_back(word, quoted);
    std::vector<std::string> args;
    for (const auto& [text, wasQuoted] : words) {
        // A word with any quoted part is copied as it is, so a "%f" inside it stays literal.
        if (wasQuoted) {
            args.push_back(text);
            continue;
        }
        std::string out;
        bool dropped = false;
        for (size_t i = 0; i < text.size(); ++i) {
            // A lone percent sign at the end of a word has no code after it and is kept.
            if (text[i] != '%' || i + 1 >= text.size()) {
                out += text[i];
                continue;
            }
            const char code = text[++i];
            if (code == '%') out += '%';
            else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') out += File;
            else dropped = true;   // icon, name, entry path and the deprecated codes
        }
        // A word that was nothing but a dropped code disappears: "%i" leaves no argument, while
        // "--icon=%i" leaves "--icon=". An empty File put in by "%f" still counts as an argument.
        if (!(dropped && out.empty())) args.push_back(out);
    }
    return args;
}

// Both outputs are cleared first, so a false return leaves no earlier answer behind. Values stays
// empty even on success.
bool ReadDesktopFileClassKey(const std::string& Key, std::string& DefaultValue, std::vector<std::string>& Values) {
    Values.clear();
    DefaultValue.clear();
    if (Key.size() > 1 && Key[0] == '.' && Key.find('\\') == std::string::npos) {
        DefaultValue = MimeTypeOfExtension(Key.substr(1));
        return !DefaultValue.empty();
    }
    const std::string tail = "\\shell\\open\\command";
    if (Key.size() <= tail.size() || Lower(Key.substr(Key.size() - tail.size())) != tail) return false;
    const std::string type = Key.substr(0, Key.size() - tail.size());
    // A kind must contain a slash, as MIME types do. A leading hyphen is refused because xdg-mime
    // would take the kind for an option.
    if (type.find('/') == std::string::npos || type[0] == '-') return false;
    const std::string id = FirstOutputLine({"xdg-mime", "query", "default", type});
    // The byte 0x01 marks where the file goes, so its place can be recognised after the split,
    // whether it fills an argument or sits inside one.
    std::vector<std::string> args = DesktopExecArguments(DesktopEntryExec(id), "\x01");
    if (args.empty()) return false;
    args[0] = ResolveProgram(args[0]);
    if (args[0].empty()) return false;
    bool file = false;
    for (const std::string& a : args) {
        if (!DefaultValue.empty()) DefaultValue += ' ';
        // With "viewer --open=%f" and the program found in /usr/bin, the result is
        // "/usr/bin/viewer" "--open=%1", each argument in its own quotes.
        if (a == "\x01") {
            DefaultValue += "\"%1\"";
            file = true;
        } else {
            std::string q;
            for (char c : a) {
                if (c == '\x01') {
                    q += "%1";
                    file = true;
                } else {
                    // A double quote within an argument is escaped so that it does not end the
                    // quoting around it.
                    q += c == '"' ? std::string("\\\"") : std::string(1, c);
                }
            }
            DefaultValue += "\"" + q + "\"";
        }
    }
    // An Exec value without a file code would start the program with no document, so the file is
    // added as the last argument.
    if (!file) DefaultValue += " \"%1\"";
    return true;
}
