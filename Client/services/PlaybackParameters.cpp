/*
 * Checks and stores the playback's named switches in the order they are added, and writes them out
 * as command-line switches. Add checks the name, the reserved list and the value, and for "server"
 * it refuses a second entry by asking Server whether one is already stored. AppendTo passes each
 * stored pair to AppendSwitch, which quotes the value the way CommandLineToArgvW reads it.
 */
#include "PlaybackParameters.h"

#include <wchar.h>

namespace {

const wchar_t kServerName[] = L"server";

bool SameName(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

bool IsSwitchName(const std::wstring& name) {
    if (name.empty()) return false;
    for (wchar_t c : name)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_'))
            return false;
    return true;
}

bool IsSwitchValue(const std::wstring& value) {
    for (wchar_t c : value)
        if (c == L'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return true;
}

bool IsReservedSwitchName(const std::wstring& name) {
    for (const wchar_t* reserved : {L"su", L"sw", L"sp", L"sc", L"d"})
        if (SameName(name, reserved)) return true;
    return false;
}

HRESULT PlaybackParameters::Add(const std::wstring& name, const std::wstring& value) {
    if (!IsSwitchName(name) || IsReservedSwitchName(name) || !IsSwitchValue(value)) return E_INVALIDARG;
    // Server(nullptr) only tests whether a server is already stored, without copying its value.
    if (SameName(name, kServerName) && Server(nullptr)) return E_INVALIDARG;
    m_items.emplace_back(name, value);
    return S_OK;
}

bool PlaybackParameters::Server(std::wstring* value) const {
    for (const auto& item : m_items) {
        if (!SameName(item.first, kServerName)) continue;
        if (value) *value = item.second;
        return true;
    }
    return false;
}

void PlaybackParameters::AppendTo(std::wstring* commandLine) const {
    for (const auto& item : m_items) AppendSwitch(commandLine, item.first.c_str(), item.second);
}

void AppendSwitch(std::wstring* commandLine, const wchar_t* name, const std::wstring& value) {
    *commandLine += L" /";
    *commandLine += name;
    *commandLine += L':';
    if (!value.empty() && value.find_first_of(L" \t") == std::wstring::npos) {
        *commandLine += value;
        return;
    }
    // Inside quotes, backslashes are literal except before a quote: only those that end the
    // value are doubled, so that the closing quote stays a quote.
    size_t trailing = 0;
    while (trailing < value.size() && value[value.size() - 1 - trailing] == L'\\') ++trailing;
    *commandLine += L'"';
    *commandLine += value;
    // For example, the value `a b\` gives /name:"a b\\", where the one trailing backslash is
    // doubled so the closing quote is not escaped; an empty value gives /name:"".
    commandLine->append(trailing, L'\\');
    *commandLine += L'"';
}
