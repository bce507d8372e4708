#include "StubRecords.h"

#include <windows.h>
#include <wincrypt.h>

#include <stdlib.h>

namespace road {

namespace {

// The raw text of a field of one JSON record (a string without its quotes, else up to the next
// "," or "}"); empty when missing or null.
std::string Field(const std::string& record, const char* name) {
    const std::string label = std::string("\"") + name + "\": ";
    size_t at = record.find(label);
    if (at == std::string::npos) return std::string();
    at += label.size();
    if (record.compare(at, 4, "null") == 0) return std::string();
    if (record[at] == '"') {
        std::string text;
        for (size_t i = at + 1; i < record.size() && record[i] != '"'; ++i) {
            if (record[i] == '\\' && i + 1 < record.size()) ++i;  // our fields hold no escapes but a quote
            text += record[i];
        }
        return text;
    }
    // An unquoted value such as a number runs to the next comma or closing brace; for example
    // "seq": 4, gives "4".
    const size_t end = record.find_first_of(",}", at);
    return record.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string FromBase64(const std::string& text) {
    // The first call, with no buffer, only asks for the decoded size; empty text returns empty
    // without calling it.
    DWORD size = 0;
    if (text.empty() ||
        !CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr))
        return std::string();
    std::string bytes(size, '\0');
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(&bytes[0]), &size, nullptr, nullptr))
        return std::string();
    // The second call sets size to the bytes actually written, which can be fewer than the first
    // estimate.
    bytes.resize(size);
    return bytes;
}

}  // namespace

bool ReadStubRecords(const corvtest::ServiceStubClient& stub, const std::string& path, std::vector<StubRecord>* records) {
    records->clear();
    std::string url = stub.HttpUrl() + "/__control/requests";
    if (!path.empty()) url += "?path=" + corvtest::ServiceStubClient::UrlEncode(path);
    const corvtest::HttpResponse answer = corvtest::ServiceStubClient::Send("GET", url);
    // A transport error or any status but 200 gives false, with records left empty by the clear
    // above.
    if (answer.error || answer.status != 200) return false;
    const std::string& json = answer.body;
    const std::string start = "{\"time\": ";
    // Each record runs from one opening marker to the next, so a field lookup cannot reach into
    // the following record; the last record runs to the end of the body. This relies on "time"
    // being the first key of every record.
    for (size_t at = json.find(start); at != std::string::npos;) {
        const size_t next = json.find(start, at + 1);
        const std::string record = json.substr(at, next == std::string::npos ? std::string::npos : next - at);
        StubRecord r;
        // A missing or null field reads as empty, so atoi and strtod give 0.
        r.seq = atoi(Field(record, "seq").c_str());
        r.time = strtod(Field(record, "time").c_str(), nullptr);
        r.method = Field(record, "method");
        r.path = Field(record, "path");
        r.query = Field(record, "query");
        r.body = FromBase64(Field(record, "body_b64"));
        r.answerStatus = atoi(Field(record, "answer_status").c_str());
        records->push_back(r);
        at = next;
    }
    return true;
}

std::string FormValue(const std::string& text, const std::string& name) {
    size_t at = 0;
    // The "<=" also checks the empty piece after a trailing "&"; the loop ends once at passes the
    // end.
    while (at <= text.size()) {
        size_t end = text.find('&', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        // Matching on name plus "=" keeps "content" from matching "contentx=..."; the first
        // matching pair wins. For example "a=1&content=20%31" gives "201" for "content".
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            std::string value;
            for (size_t i = name.size() + 1; i < pair.size(); ++i) {
                if (pair[i] == '+') {
                    value += ' ';
                } else if (pair[i] == '%' && i + 2 < pair.size()) {
                    value += static_cast<char>(strtol(pair.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    value += pair[i];
                }
            }
            return value;
        }
        at = end + 1;
    }
    return std::string();
}

}  // namespace road
