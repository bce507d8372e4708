// One registry value that a benchmark program sets for its run and puts back afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace corvbench {

// It works like SavedRegistryValue but holds no open handle: the destructor reopens the key from
// the root and path it stored.
class SavedValue {
public:
    // A string value (the key's default value when name is null).
    SavedValue(HKEY root, const char* key, const char* name, const std::string& value)
        : SavedValue(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)) {}
    // The number is stored as a 4-byte REG_DWORD.
    SavedValue(HKEY root, const char* key, const char* name, DWORD value)
        : SavedValue(root, key, name, REG_DWORD, &value, sizeof value) {}
    ~SavedValue() {
        HKEY h = nullptr;
        // When the key cannot be opened at the end, nothing is put back.
        if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
        if (m_existed)
            RegSetValueExA(h, Name(), 0, m_type, reinterpret_cast<const BYTE*>(m_old.data()), static_cast<DWORD>(m_old.size()));
        else
            RegDeleteValueA(h, Name());
        RegCloseKey(h);
    }
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    // Both public constructors end here: it saves the old value, writes the new one and closes the
    // key again.
    SavedValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size)
        : m_root(root), m_key(key) {
        if (name) m_name = name;
        HKEY h = nullptr;
        RegCreateKeyExA(m_root, m_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        char old[1024] = {};
        // One byte less than the buffer is offered to the query.
        DWORD oldSize = sizeof old - 1;
        m_existed = RegQueryValueExA(h, Name(), nullptr, &m_type, reinterpret_cast<BYTE*>(old), &oldSize) == ERROR_SUCCESS;
        // The old bytes are kept only when the value existed, with the length the query reported.
        m_old.assign(old, m_existed ? oldSize : 0);
        RegSetValueExA(h, Name(), 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(h);
    }
    const char* Name() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    HKEY m_root;
    std::string m_key, m_name, m_old;
    // REG_SZ is only the starting value; a successful query overwrites it with the old value's
    // type.
    DWORD m_type = REG_SZ;
    bool m_existed = false;
};

}  // namespace corvbench
