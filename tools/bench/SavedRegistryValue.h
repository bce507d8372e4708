// One registry value that a benchmark sets for its run and puts back afterwards (deleted again
// when it was not there).
#pragma once

#include <windows.h>

#include <string>

namespace corvbench {

// It saves on construction and restores on destruction, so it must live for the whole run; copying
// is deleted because two copies would restore twice.
class SavedRegistryValue {
public:
    // name nullptr: the key's default value.
    SavedRegistryValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size) {
        if (name) m_name = name;
        // The key is created when missing and stays open in m_key until the destructor.
        RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        // The old value is read into a 4096-byte buffer; on success oldSize becomes its length in
        // bytes.
        m_old.resize(4096);
        DWORD oldSize = static_cast<DWORD>(m_old.size());
        m_existed = RegQueryValueExA(m_key, Name(), nullptr, &m_type, reinterpret_cast<BYTE*>(&m_old[0]), &oldSize) ==
                    ERROR_SUCCESS;
        m_old.resize(m_existed ? oldSize : 0);
        RegSetValueExA(m_key, Name(), 0, type, static_cast<const BYTE*>(data), size);
    }
    SavedRegistryValue(HKEY root, const char* key, const char* name, const std::string& text)
        : SavedRegistryValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)) {}
    // It puts back the old type and bytes, or deletes the value when there was none before.
    ~SavedRegistryValue() {
        if (m_existed)
            RegSetValueExA(m_key, Name(), 0, m_type, reinterpret_cast<const BYTE*>(m_old.data()),
                           static_cast<DWORD>(m_old.size()));
        else
            RegDeleteValueA(m_key, Name());
        RegCloseKey(m_key);
    }
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

private:
    // An empty name is passed as null, so "" also means the key's default value.
    const char* Name() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    std::string m_name, m_old;
    HKEY m_key = nullptr;
    DWORD m_type = 0;
    bool m_existed = false;
};

}  // namespace corvbench
