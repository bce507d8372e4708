// What the login tests and their child program share: two master logins, site records enciphered
// as the credential manager stores them, the child's result file, and the check of which master
// login a store answers to (read from the master record, so that finding out counts no failed
// login).
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "CorvCli.h"
#include "EncipheredValue.h"
#include "SiteRecord.h"

namespace logintest {

struct MasterLogin {
    const wchar_t* userName;
    const wchar_t* password;
};

const MasterLogin kLoginA = {L"agency-alpha", L"Alpha-pass1!"};
const MasterLogin kLoginB = {L"agency-bravo", L"Bravo#pass22"};

inline CStringA Narrow(const wchar_t* text) { return CStringA(text); }

inline std::string SiteKey(int i) {
    char key[32];
    _snprintf(key, sizeof key, "carrier-%03d", i);
    key[sizeof key - 1] = 0;
    return key;
}

// The clear values of site i: user name, password, PIN, comment.
struct SiteValues {
    std::string field[4];
};

inline SiteValues Site(int i) {
    SiteValues site;
    char text[64];
    _snprintf(text, sizeof text, "producer%03d", i);
    site.field[0] = text;
    _snprintf(text, sizeof text, "Pw %03d-%s!", i, i % 2 ? "odd" : "even");
    site.field[1] = text;
    _snprintf(text, sizeof text, "%04d", i * 7 % 10000);
    site.field[2] = text;
    _snprintf(text, sizeof text, "carrier number %d, a comment", i);
    site.field[3] = text;
    return site;
}

// Key schedules of a master password.
struct MasterKey {
    BYTE material[kKeyMaterialSize] = {};
    DesKeySchedule k1 = {}, k2 = {};
    explicit MasterKey(const wchar_t* password) { PrepareKeyMaterial(Narrow(password), material, k1, k2); }
};

// The site record of site i, enciphered under the master password.
inline CStringA SiteRecordText(int i, const wchar_t* password) {
    MasterKey key(password);
    SiteValues site = Site(i);
    CStringA fields[4];
    for (int f = 0; f < 4; ++f) fields[f] = EncipherValueHex(site.field[f].c_str(), key.k1, key.k2);
    int size = 0;
    std::unique_ptr<char[]> record = BuildSiteRecord(fields[0], fields[1], fields[2], fields[3], &size);
    return CStringA(record.get());
}

// Site i read from the store and deciphered under the master password; false when it is missing
// or malformed.
inline bool ReadSite(IEFSPriv* priv, int i, const wchar_t* password, SiteValues* site) {
    CComBSTR value;
    long status = -7;
    priv->PrivLookupRecord(CComBSTR(SiteKey(i).c_str()), &value, &status);
    if (status != 0) return false;
    CStringA fields[4];
    if (!ParseSiteRecord(CStringA(value.m_str), fields[0], fields[1], fields[2], fields[3])) return false;
    MasterKey key(password);
    for (int f = 0; f < 4; ++f) {
        CStringA clear;
        if (!DecipherValueHex(fields[f], key.k1, key.k2, clear)) return false;
        site->field[f] = clear.GetString();
    }
    return true;
}

// Whether the store's master record is this master login's.
inline bool MasterRecordIs(IEFSPriv* priv, const MasterLogin& login) {
    CComBSTR value;
    long status = -7;
    priv->PrivLookupRecord(CComBSTR(L"ZEPMasterKey"), &value, &status);
    if (status != 0) return false;
    CStringA fields[4];
    if (!ParseSiteRecord(CStringA(value.m_str), fields[0], fields[1], fields[2], fields[3])) return false;
    MasterKey key(login.password);
    return fields[0] == EncipherValueHex(Narrow(login.userName), key.k1, key.k2) &&
           fields[1] == EncipherValueHex(Narrow(login.password), key.k1, key.k2);
}

// The child's answers: one "name value" line each.
class ResultFile {
public:
    explicit ResultFile(const std::string& path) : m_path(path) {}
    void Put(const char* name, long long value) { Put(name, std::to_string(value)); }
    void Put(const char* name, const std::string& value) {
        std::ofstream out(m_path, std::ios::app | std::ios::binary);
        out << name << ' ' << value << '\n';
    }
    std::map<std::string, std::string> Read() const {
        std::map<std::string, std::string> answers;
        std::ifstream in(m_path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            size_t blank = line.find(' ');
            if (blank != std::string::npos) answers[line.substr(0, blank)] = line.substr(blank + 1);
        }
        return answers;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace logintest
