// Helpers of the tests that talk to the service stand-in: a registry value put back after the
// test, a loopback port nothing listens on, the CVT*.tmp files of the temporary folder, files.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"  // ReadWholeFile, WriteWholeFile

namespace corvtest {

// One registry value, saved on construction and put back (or removed again) on destruction.
class SavedRegistryValue {
public:
    SavedRegistryValue(HKEY hRoot, const char* pszKey, const char* pszName);
    ~SavedRegistryValue();
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

    bool Set(DWORD type, const void* data, DWORD cb) const;
    void Remove() const;

private:
    HKEY m_root;
    std::string m_key, m_name;
    bool m_existed = false;
    DWORD m_type = REG_NONE;
    std::vector<BYTE> m_data;
};

// Where Windows keeps the browser's connection settings, which WinHTTP reads as the user's proxy
// configuration (value "DefaultConnectionSettings" under HKEY_CURRENT_USER).
const char kConnectionsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
// Its flags: direct, a named proxy, a configuration script.
const DWORD kConnectDirect = 0x1, kConnectProxy = 0x2, kConnectScript = 0x4;

// The value as Windows stores it: a version, a change counter, the flags, then the proxy, the
// bypass list and the script URL, each as a length and its characters.
std::string BrowserConnectionSettings(DWORD flags, const std::string& proxy, const std::string& bypass,
                                      const std::string& script);

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int DeadLoopbackPort();

// The names of the "CVT*.tmp" files in the temporary folder.
std::set<std::string> TemporaryDownloadFiles();

// Test bytes: every byte value, NUL included, over and over.
std::string PatternBytes(size_t n);

}  // namespace corvtest
