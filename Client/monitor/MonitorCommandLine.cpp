/*
 * Prepares and splits the command lines sent to the monitor. NormalizeMonitorCommand lowercases
 * and trims a line. TokenizeMonitorCommand splits it at blanks outside quotes and steps over
 * double-byte characters. MonitorCommandEndsMonitor looks for a shutdown or uninstall token.
 */
#include "MonitorCommandLine.h"

#include <string.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Replaces every run of `from` by `to`, left to right, over the whole text.
void ReplaceAll(std::string* text, const char* from, const char* to) {
    const size_t fromLength = strlen(from);
    const size_t toLength = strlen(to);
    // Each search restarts just past the inserted text, so a replacement that contains `from` is
    // not matched again.
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + toLength))
        text->replace(at, fromLength, to);
}

}  // namespace

std::string NormalizeMonitorCommand(const char* pszText) {
    std::string text = pszText ? pszText : "";
    // The text is lowercased in place before it is trimmed.
    if (!text.empty()) CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> TokenizeMonitorCommand(const std::string& line, UINT codePage) {
    // A code page of 0 means the system's ANSI code page.
    if (codePage == 0) codePage = GetACP();
    const size_t n = line.size();
    // One character further: a lead byte takes its trail byte along, unless it is the last byte.
    auto next = [&](size_t p) {
        // A lead byte that is the last byte moves p by one, so p never passes n.
        return p + (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(line[p])) && p + 1 < n ? 2 : 1);
    };
    auto tripleQuoteAt = [&](size_t p) {
        return p + 2 < n && line[p] == '"' && line[p + 1] == '"' && line[p + 2] == '"';
    };

    std::vector<std::string> tokens;
    size_t p = 0;
    for (;;) {
        while (p < n && IsBlank(line[p])) ++p;
        if (p >= n) break;
        const size_t start = p;
        for (;;) {
            if (p < n && line[p] == '"') {
                const bool first = p == start;
                ++p;
                // A pair or triple of quotes at the token's start counts as one opening quote.
                if (first && p < n && line[p] == '"') {
                    ++p;
                    if (p < n && line[p] == '"') ++p;
                }
                while (p < n && line[p] != '"') {
                    p = next(p);
                    while (tripleQuoteAt(p)) p += 3;
                }
                if (p < n) {
                    ++p;
                    // A quote right after the closing quote is taken along with it.
                    if (p < n && line[p] == '"') ++p;
                }
            }
            if (p < n && !IsBlank(line[p])) {
                p = next(p);
                continue;
            }
            break;
        }
        std::string token = line.substr(start, p - start);
        // Quotes are undone in four passes. `"a b"` becomes `""a b""` and then `a b`. A doubled
        // quote `a""b` becomes `a""""b`, then `a"""b`, then `a"b`.
        if (token.find('"') != std::string::npos) {
            ReplaceAll(&token, "\"\"\"", "\"\"");
            ReplaceAll(&token, "\"", "\"\"");
            ReplaceAll(&token, "\"\"\"\"", "\"\"\"");
            ReplaceAll(&token, "\"\"", "");
        }
        tokens.push_back(token);
    }
    return tokens;
}

bool MonitorCommandEndsMonitor(const std::string& line) {
    // Returns true when any token matches exactly, wherever it stands, so "foo shutdown" ends the
    // monitor and "shutdownx" does not. The match is case-sensitive, so mixed case matches only
    // after NormalizeMonitorCommand.
    for (const std::string& token : TokenizeMonitorCommand(line))
        if (token == "shutdown" || token == "uninstall") return true;
    return false;
}
