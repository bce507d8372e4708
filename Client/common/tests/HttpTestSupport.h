// Helpers of the tests that talk to the service stand-in: a registry value put back after the
// test, a loopback port nothing listens on, the CVT*.tmp files of the temporary folder, files.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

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

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int DeadLoopbackPort();

// The names of the "CVT*.tmp" files in the temporary folder.
std::set<std::string> TemporaryDownloadFiles();

std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Test bytes: every byte value, NUL included, over and over.
std::string PatternBytes(size_t n);

}  // namespace corvtest
