// Test helper: empties the configuration key in both hives for one test and puts back afterwards
// exactly what was there (values, types and subkeys), removing "DOV Services" when the test made
// it. Machine values are those of this 32-bit process's view (Wow6432Node on a 64-bit prefix).
// Plain Win32, so it checks CCorvReg rather than relying on it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvtest {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";
const char kCompanyKey[] = "Software\\DOV Services";

inline bool KeyExists(HKEY hRoot, const char* path) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(hRoot, path, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
}

// A key's values and subkeys, read recursively.
struct KeySnapshot {
    struct Value {
        std::string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Value> values;
    std::vector<std::pair<std::string, KeySnapshot>> subkeys;

    static KeySnapshot Read(HKEY hKey) {
        KeySnapshot snap;
        DWORD valueCount = 0, maxName = 0, maxData = 0, subkeyCount = 0, maxSubkey = 0;
        RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, &subkeyCount, &maxSubkey, nullptr, &valueCount, &maxName,
                         &maxData, nullptr, nullptr);
        for (DWORD i = 0; i < valueCount; ++i) {
            std::string name(maxName + 1, '\0');
            std::vector<BYTE> data(maxData + 1);
            DWORD nameLen = maxName + 1, dataLen = maxData + 1, type = 0;
            if (RegEnumValueA(hKey, i, &name[0], &nameLen, nullptr, &type, data.data(), &dataLen) != ERROR_SUCCESS)
                continue;
            name.resize(nameLen);
            data.resize(dataLen);
            snap.values.push_back({name, type, data});
        }
        for (DWORD i = 0; i < subkeyCount; ++i) {
            std::string name(maxSubkey + 1, '\0');
            DWORD nameLen = maxSubkey + 1;
            if (RegEnumKeyExA(hKey, i, &name[0], &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                continue;
            name.resize(nameLen);
            HKEY hSub = nullptr;
            if (RegOpenKeyExA(hKey, name.c_str(), 0, KEY_READ, &hSub) != ERROR_SUCCESS) continue;
            snap.subkeys.emplace_back(name, Read(hSub));
            RegCloseKey(hSub);
        }
        return snap;
    }

    void Write(HKEY hKey) const {
        for (const Value& v : values)
            RegSetValueExA(hKey, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        for (const auto& sub : subkeys) {
            HKEY hSub = nullptr;
            if (RegCreateKeyExA(hKey, sub.first.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hSub, nullptr) !=
                ERROR_SUCCESS)
                continue;
            sub.second.Write(hSub);
            RegCloseKey(hSub);
        }
    }
};

// The configuration key of one hive, saved on construction and restored on destruction.
class SavedConfigKey {
public:
    explicit SavedConfigKey(HKEY hRoot) : m_root(hRoot), m_companyExisted(KeyExists(hRoot, kCompanyKey)) {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(m_root, kConfigKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
            m_existed = true;
            m_snapshot = KeySnapshot::Read(hKey);
            RegCloseKey(hKey);
        }
        Remove();
    }
    ~SavedConfigKey() {
        Remove();
        if (!m_companyExisted) RegDeleteKeyA(m_root, kCompanyKey);  // only when empty
        if (!m_existed) return;
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(m_root, kConfigKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
            return;
        m_snapshot.Write(hKey);
        RegCloseKey(hKey);
    }
    SavedConfigKey(const SavedConfigKey&) = delete;
    SavedConfigKey& operator=(const SavedConfigKey&) = delete;

    void Remove() { RegDeleteTreeA(m_root, kConfigKey); }

private:
    HKEY m_root;
    bool m_companyExisted;
    bool m_existed = false;
    KeySnapshot m_snapshot;
};

// Writes and reads raw values of the configuration key, for setting up and checking tests.
class ConfigKey {
public:
    explicit ConfigKey(HKEY hRoot) : m_root(hRoot) {}

    void SetString(const char* name, const std::string& text, DWORD type = REG_SZ) const {
        SetRaw(name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    void SetDWORD(const char* name, DWORD value) const { SetRaw(name, REG_DWORD, &value, sizeof value); }
    void SetRaw(const char* name, DWORD type, const void* data, DWORD cb) const {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(m_root, kConfigKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(hKey, name, 0, type, static_cast<const BYTE*>(data), cb), ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    // Creates the key without values.
    void Create() const {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(m_root, kConfigKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    bool Exists() const { return KeyExists(m_root, kConfigKey); }
    // The value's type and bytes; type REG_NONE with no bytes when it is missing.
    std::pair<DWORD, std::string> Get(const char* name) const {
        std::pair<DWORD, std::string> result(REG_NONE, std::string());
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(m_root, kConfigKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return result;
        DWORD type = 0, cb = 0;
        if (RegQueryValueExA(hKey, name, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS) {
            std::string data(cb, '\0');
            if (RegQueryValueExA(hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &cb) == ERROR_SUCCESS) {
                data.resize(cb);
                result = {type, data};
            }
        }
        RegCloseKey(hKey);
        return result;
    }
    bool Has(const char* name) const { return Get(name).first != REG_NONE; }
    DWORD GetDWORD(const char* name) const {
        auto v = Get(name);
        DWORD value = 0;
        if (v.first == REG_DWORD && v.second.size() == sizeof value) memcpy(&value, v.second.data(), sizeof value);
        return value;
    }
    // A string value's text without its terminating NUL.
    std::string GetText(const char* name) const {
        std::string data = Get(name).second;
        while (!data.empty() && data.back() == '\0') data.pop_back();
        return data;
    }

private:
    HKEY m_root;
};

// Fixture: both hives' configuration keys start empty and are restored afterwards.
class ConfigTest : public ::testing::Test {
protected:
    SavedConfigKey m_savedUser{HKEY_CURRENT_USER};
    SavedConfigKey m_savedMachine{HKEY_LOCAL_MACHINE};
    ConfigKey user{HKEY_CURRENT_USER};
    ConfigKey machine{HKEY_LOCAL_MACHINE};
};

}  // namespace corvtest
