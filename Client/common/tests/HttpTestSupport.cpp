/*
 * Support routines for the HTTP tests. SavedRegistryValue reads one value's type and bytes when it
 * is constructed and writes them back, or deletes the value, when it is destroyed; Set and Remove
 * are what the test and the destructor both use. DeadLoopbackPort has the system pick a free port
 * and then releases it. TemporaryDownloadFiles lists the CVT*.tmp files of the temporary folder so
 * a test can compare listings taken before and after. PatternBytes makes deterministic content,
 * and BrowserConnectionSettings lays the strings out in binary for a registry value.
 */
#include <winsock2.h>
#include <windows.h>

#include "HttpTestSupport.h"

#include <fstream>
#include <sstream>

namespace corvtest {

SavedRegistryValue::SavedRegistryValue(HKEY hRoot, const char* pszKey, const char* pszName)
    : m_root(hRoot), m_key(pszKey), m_name(pszName) {
    // If the key cannot be opened, m_existed stays false, so the destructor deletes whatever value
    // the test writes.
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(m_root, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
    DWORD cb = 0;
    // The first query passes no buffer and only learns the size; the second fills the buffer, and
    // the resize after it trims to the byte count actually returned.
    if (RegQueryValueExA(hKey, pszName, nullptr, &m_type, nullptr, &cb) == ERROR_SUCCESS) {
        m_data.resize(cb);
        m_existed = RegQueryValueExA(hKey, pszName, nullptr, &m_type, m_data.data(), &cb) == ERROR_SUCCESS;
        m_data.resize(cb);
    }
    RegCloseKey(hKey);
}

SavedRegistryValue::~SavedRegistryValue() {
    // An empty value that existed is written back with zero bytes rather than removed, because
    // m_existed, not the size, decides.
    if (m_existed)
        Set(m_type, m_data.data(), static_cast<DWORD>(m_data.size()));
    else
        Remove();
}

bool SavedRegistryValue::Set(DWORD type, const void* data, DWORD cb) const {
    HKEY hKey = nullptr;
    // RegCreateKeyExA opens the key or creates it, so a restore still works after the test deleted
    // the whole key.
    if (RegCreateKeyExA(m_root, m_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok =
        RegSetValueExA(hKey, m_name.c_str(), 0, type, static_cast<const BYTE*>(data), cb) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return ok;
}

void SavedRegistryValue::Remove() const {
    HKEY hKey = nullptr;
    // Only the value is deleted; the key stays, and a missing key is simply no-op.
    if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return;
    RegDeleteValueA(hKey, m_name.c_str());
    RegCloseKey(hKey);
}

int DeadLoopbackPort() {
    WSADATA wsa;
    // If Winsock cannot start, the function falls back to 1, just as it does when bind or
    // getsockname fails.
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    int port = 1;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        // sin_port is zero from the empty initializer, so bind lets the system choose a free port,
        // which getsockname then reads back.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        // Closing releases the port, so nothing listens on it while it is unlikely to be handed
        // out again at once.
        closesocket(s);
    }
    WSACleanup();
    return port;
}

std::set<std::string> TemporaryDownloadFiles() {
    std::set<std::string> names;
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, folder);
    WIN32_FIND_DATAA data;
    // GetTempPathA returns the folder with a trailing backslash, so the pattern can be appended
    // directly.
    HANDLE find = FindFirstFileA((std::string(folder) + "CVT*.tmp").c_str(), &data);
    // No match also counts as failure here and gives an empty set.
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.insert(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string PatternBytes(size_t n) {
    std::string bytes(n, '\0');
    // 7 shares no factor with 256, so each run of 256 bytes holds every value once; the i / 256
    // term shifts each later run by one. For example, byte 1 is 7 and byte 256 is 1, so a run that
    // was repeated or dropped no longer compares equal.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

std::string BrowserConnectionSettings(DWORD flags, const std::string& proxy, const std::string& bypass,
                                      const std::string& script) {
    std::string blob;
    // Each DWORD is appended as its raw bytes in the machine's order.
    auto put = [&blob](DWORD v) { blob.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(0x46);
    put(1);
    put(flags);
    // Each string has its length in front and no terminator. With flags kConnectProxy, proxy "p:1"
    // and both other strings empty, the blob is 12 + 7 + 4 + 4 + 32 = 59 bytes.
    for (const std::string* s : {&proxy, &bypass, &script}) {
        put(static_cast<DWORD>(s->size()));
        blob += *s;
    }
    blob.append(32, '\0');
    return blob;
}

}  // namespace corvtest
