#include "CredentialListText.h"

#include <string.h>

#include <string>

#include "SecretText.h"

namespace {

// The texts may hold NULs: they are handled as byte strings, never as C strings.
std::string Bytes(const CStringA& text) { return std::string(text.GetString(), static_cast<size_t>(text.GetLength())); }

CStringA Text(const std::string& bytes) { return CStringA(bytes.data(), static_cast<int>(bytes.size())); }

void WipeBytes(std::string& bytes) {
    if (!bytes.empty()) SecureZeroMemory(&bytes[0], bytes.size());
    bytes.clear();
}

void ReplaceAll(std::string& text, const char* what, const char* with) {
    const size_t whatLength = strlen(what), withLength = strlen(with);
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + withLength))
        text.replace(at, whatLength, with);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The position of the key in the list at or after `from`; -1 when there is none.
int FindBytes(const char* list, int length, int from, const CStringA& key) {
    const int k = key.GetLength();
    for (int i = from; i + k <= length; ++i) {
        if (memcmp(list + i, key.GetString(), static_cast<size_t>(k)) == 0) return i;
    }
    return -1;
}

// The next "\n" at or after `from`; the list's length when there is none.
int NextLineFeed(const char* list, int length, int from) {
    for (int i = from; i < length; ++i) {
        if (list[i] == '\n') return i;
    }
    return length;
}

}  // namespace

CStringA NormalizeCredentialList(const CStringA& answer) {
    std::string text = Bytes(answer);
    CStringA list;
    const size_t marker = text.find("}:CARRIER:");
    const size_t blank = marker + 10;
    if (marker != std::string::npos && marker != 0 && blank < text.size() && IsBlank(text[blank])) {
        // These keep every length, so the marker stays where it was found.
        ReplaceAll(text, "MULTI: ", "MULTI:\n");
        ReplaceAll(text, "\n`,", "\n\r\n");
        ReplaceAll(text, "\n~,", "\n\r\n");
        std::string rest = text.substr(blank + 1);
        ReplaceAll(rest, "CARRIER:", "\r\n");
        std::string result = "\r\n" + rest;
        list = Text(result);
        WipeBytes(rest);
        WipeBytes(result);
    }
    WipeBytes(text);
    return list;
}

bool FindCarrierInList(const char* list, int length, const CStringA& key, CStringA* userName, CStringA* password,
                       CStringA* pin, CStringA* comment) {
    CStringA* values[] = {userName, password, pin, comment};
    for (CStringA* value : values) WipeText(*value);
    const int k = key.GetLength();
    if (!list || k == 0) return false;

    for (int from = 0; from < length;) {
        const int at = FindBytes(list, length, from, key);
        if (at < 0) return false;
        const int after = at + k;
        const bool startsRecord = at >= 2 && list[at - 2] == '\r' && list[at - 1] == '\n' && after < length &&
                                  list[after] == '\r' && (after + 1 >= length || list[after + 1] != '\n');
        if (startsRecord) {
            // Four values, each up to CR, LF, NUL or the end; the next one starts past that end.
            int start = after + 1;
            int ends[4] = {};
            CStringA read[4];
            for (int v = 0; v < 4; ++v) {
                int end = start;
                while (end < length && list[end] != '\r' && list[end] != '\n' && list[end] != '\0') ++end;
                read[v] = CStringA(list + start, end - start);
                ends[v] = end;
                start = end < length && list[end] != '\0' ? end + 1 : end;
            }
            // The byte after the one that ends the comment is the record's line end.
            const int lineEnd = ends[3] + 1;
            const bool ended = ends[3] < length && list[ends[3]] != '\0' && lineEnd < length &&
                               (list[lineEnd] == '\r' || list[lineEnd] == '\n');
            if (!read[0].IsEmpty() && !read[1].IsEmpty() && ended) {
                for (int v = 0; v < 4; ++v) *values[v] = read[v];
                for (CStringA& value : read) WipeText(value);
                return true;
            }
            for (CStringA& value : read) WipeText(value);
        }
        from = NextLineFeed(list, length, at + 1);
    }
    return false;
}

std::vector<CStringA> CarrierKeysOfList(const CStringA& list) {
    std::vector<CStringA> keys;
    std::string text = Bytes(list) + "\r\n\r\n";
    size_t at = text.find("\r\n");
    for (at += 2; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const size_t keyEnd = text.find('\r', at);
        const std::string key = text.substr(at, (keyEnd < end ? keyEnd : end) - at);
        if (!key.empty() && key != kMultiCarrierMarker) keys.push_back(Text(key));
        at = end + 2;
    }
    WipeBytes(text);
    return keys;
}
