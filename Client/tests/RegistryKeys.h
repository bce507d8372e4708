// Test helpers: reading registry keys anywhere, and putting a key tree back as it was.
#pragma once

#include <windows.h>

#include <string>

#include "RegistrySandbox.h"

namespace corvtest {

// A string value (the default value when pszName is null); false when the key or the value is
// missing or is not a string.
inline bool ReadString(HKEY hRoot, const std::string& path, const char* pszName, std::string* pText) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(hRoot, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    char data[1024] = {};
    DWORD type = 0, cb = sizeof data - 1;
    LONG rc = RegQueryValueExA(hKey, pszName, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb);
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    *pText = data;
    return true;
}

inline std::string StringOf(HKEY hRoot, const std::string& path, const char* pszName = nullptr) {
    std::string text;
    return ReadString(hRoot, path, pszName, &text) ? text : "<missing>";
}

// One key with everything below it, saved on construction and put back on destruction: a key
// that did not exist is removed again. Remove() and the test's own writes change it meanwhile.
class SavedKeyTree {
public:
    SavedKeyTree(HKEY hRoot, std::string path) : m_root(hRoot), m_path(std::move(path)) {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
            m_existed = true;
            m_snapshot = KeySnapshot::Read(hKey);
            RegCloseKey(hKey);
        }
    }
    ~SavedKeyTree() {
        Remove();
        if (!m_existed) return;
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(m_root, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
            ERROR_SUCCESS)
            return;
        m_snapshot.Write(hKey);
        RegCloseKey(hKey);
    }
    SavedKeyTree(const SavedKeyTree&) = delete;
    SavedKeyTree& operator=(const SavedKeyTree&) = delete;

    void Remove() const { RegDeleteTreeA(m_root, m_path.c_str()); RegDeleteKeyA(m_root, m_path.c_str()); }

    // Writes a string value (the default value when pszName is null), creating the key.
    void SetString(const std::string& subkey, const char* pszName, const std::string& text) const {
        std::string path = subkey.empty() ? m_path : m_path + "\\" + subkey;
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(m_root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS)
            << path;
        EXPECT_EQ(RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }

private:
    HKEY m_root;
    std::string m_path;
    bool m_existed = false;
    KeySnapshot m_snapshot;
};

}  // namespace corvtest
