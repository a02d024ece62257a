/*
 * Splits SQL script text into single statements and runs them in order on one connection.
 * ExecuteAll hands each script's text to SplitSqlScript, which follows terminator changes and
 * returns trimmed statements, and RunStatement then decides whether a statement becomes a
 * connection call, is skipped or goes to the server. A script is split in full before its first
 * statement runs. Error count and messages start afresh with each ExecuteAll.
 */
#include "platform/sql/SqlScript.h"

#include <cctype>

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Words of a line, blanks between them.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    for (char c : line) {
        if (static_cast<unsigned char>(c) <= ' ') {
            if (!w.empty()) out.push_back(w), w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

// "SET TERM ^ ;" / "SET TERM ^" / "DELIMITER |": the new terminator, or "".
std::string TerminatorChange(const std::string& statementText, const std::string& term, bool lineForm) {
    auto w = Words(statementText);
    if (w.size() >= 3 && Upper(w[0]) == "SET" && Upper(w[1]) == "TERM") {
        std::string t = w[2];
        return t;
    }
    if (lineForm && w.size() == 2 && Upper(w[0]) == "DELIMITER") return w[1];
    return "";
}

}  // namespace

std::vector<std::string> SplitSqlScript(const std::string& text) {
    std::vector<std::string> out;
    // Never empty, since only a non-empty word replaces it; an empty one would match everywhere
    // without moving i on.
    std::string term = ";";
    std::string cur;
    size_t i = 0, n = text.size();
    bool lineStart = true;
    auto emit = [&](const std::string& s) {
        std::string t = Trim(s);
        if (!t.empty()) out.push_back(t);
    };
    while (i < n) {
        // A DELIMITER line stands alone and has no terminator of its own.
        if (lineStart && Trim(cur).empty()) {
            size_t e = text.find('\n', i);
            std::string line = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
            std::string t = TerminatorChange(line, term, true);
            auto w = Words(line);
            if (!t.empty() && !w.empty() && Upper(w[0]) == "DELIMITER") {
                term = t;
                cur.clear();
                i = e == std::string::npos ? n : e + 1;
                continue;
            }
        }
        char c = text[i];
        lineStart = false;
        if (c == '\'' || c == '"' || c == '`') {
            size_t j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    // A doubled quote is part of the literal: in 'it''s; ok' the scan steps over
                    // both quotes, so the semicolon does not end the statement.
                    if (j + 1 < n && text[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unclosed literal takes the rest of the text.
            cur.append(text, i, (j < n ? j + 1 : n) - i);
            i = j < n ? j + 1 : n;
            continue;
        }
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            size_t e = text.find('\n', i);
            if (e == std::string::npos) e = n;
            cur.append(text, i, e - i);
            // Stops on the newline itself, so the main loop still sees it and marks a line start.
            i = e;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t e = text.find("*/", i + 2);
            e = e == std::string::npos ? n : e + 2;
            cur.append(text, i, e - i);
            i = e;
            continue;
        }
        if (text.compare(i, term.size(), term) == 0) {
            // With ";" in force, "SET TERM ^ ;" arrives here as "SET TERM ^", so "^" takes over
            // and nothing is emitted. Semicolons inside a procedure body then stay in its text
            // until the next "^".
            std::string t = TerminatorChange(cur, term, false);
            i += term.size();
            if (!t.empty()) term = t;
            else emit(cur);
            cur.clear();
            continue;
        }
        if (c == '\n') lineStart = true;
        cur += c;
        ++i;
    }
    // "SET TERM ; ^" at the end with no further terminator
    std::string t = TerminatorChange(cur, term, false);
    if (t.empty()) emit(cur);
    return out;
}

void TSqlScript::SetRoot(const std::string& sql) {
    SQLScripts.clear();
    SQLScripts.push_back({"root", sql});
}

void TSqlScript::RunStatement(const std::string& statement) {
    auto w = Words(statement);
    std::string w0 = w.empty() ? "" : Upper(w[0]);
    std::string w1 = w.size() > 1 ? Upper(w[1]) : "";
    if (w0 == "CREATE" && (w1 == "DATABASE" || w1 == "SCHEMA")) {
        conn_.CreateDatabase(statement);
        return;
    }
    if (w0 == "COMMIT") { if (conn_.InTransaction()) conn_.Commit(); return; }
    // "ROLLBACK WORK" ends the transaction here, while the longer "ROLLBACK TO name" goes to the
    // server as a statement.
    if (w0 == "ROLLBACK" && w.size() <= 2) { if (conn_.InTransaction()) conn_.Rollback(); return; }
    // These settings are dropped without reaching the server; other SET statements are executed.
    if (w0 == "SET" && (w1 == "NAMES" || w1 == "SQL" || w1 == "AUTODDL" || w1 == "TERM")) return;
    conn_.ExecSQL(statement);
}

bool TSqlScript::ExecuteAll() {
    TotalErrors = 0;
    Errors.clear();
    for (const auto& item : SQLScripts) {
        for (const auto& st : SplitSqlScript(item.SQL)) {
            try {
                RunStatement(st);
            } catch (const Exception& e) {
                ++TotalErrors;
                Errors.push_back(e.Message);
                // The error is already recorded when it is rethrown, so a caller that catches it
                // can still read Errors.
                if (!ContinueOnError) throw;
            }
        }
    }
    return TotalErrors == 0;
}
