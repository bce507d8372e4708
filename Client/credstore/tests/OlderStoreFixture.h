// Stores of the older file format for the conversion tests, the conversion script and the
// benchmark: the master record of a login and enciphered sites, written through WMX.DLL as an older
// installation wrote them (each record the key padded to the key length, then the value).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LoginTestData.h"
#include "RecordBuffer.h"
#include "wmx.h"

namespace olderstore {

struct Record {
    std::string key;
    std::string value;
};

// The master record of the login, then sites 0 .. sites-1 (logintest::Site), enciphered under the
// login's password.
inline std::vector<Record> CredentialRecordsOf(const logintest::MasterLogin& login, int sites) {
    std::vector<Record> records;
    logintest::MasterKey key(login.password);
    CStringA user = EncipherValueHex(logintest::Narrow(login.userName), key.k1, key.k2);
    CStringA password = EncipherValueHex(logintest::Narrow(login.password), key.k1, key.k2);
    int size = 0;
    std::unique_ptr<char[]> master = BuildSiteRecord(user, password, "", "", &size);
    records.push_back({"ZEPMasterKey", master.get()});
    for (int i = 0; i < sites; ++i)
        records.push_back({logintest::SiteKey(i), logintest::SiteRecordText(i, login.password).GetString()});
    return records;
}

// Writes a new file (which must not exist) through the library: 0, or the first failing result.
inline long Write(const std::string& path, const std::vector<Record>& records, long keyLength = kDefaultKeyLength) {
    BSTR name = SysAllocStringByteLen(path.data(), static_cast<UINT>(path.size()));
    long handle = wmx_Create(&name, &keyLength);
    SysFreeString(name);
    if (handle < 1) return handle;
    long result = 0;
    for (const Record& record : records) {
        std::string key = record.key;
        if (key.size() < static_cast<size_t>(keyLength)) key.resize(static_cast<size_t>(keyLength), ' ');
        const std::string bytes = key + record.value;
        BSTR text = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
        long inserted = wmx_Insert(&handle, &text);
        SysFreeString(text);
        if (inserted != 0 && result == 0) result = inserted;
    }
    long closed = wmx_Close(&handle);
    return result != 0 ? result : closed;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace olderstore
