// Times the credential manager object on the product's store for 100, 1,000 and 10,000 sites
// (not a test; it runs in the test prefix and puts back any store it finds there):
//   cached lookup   IEFSPriv::PrivLookupRecord while the cache is current (no file access)
//   file lookup     PrivLookupRecord after another process changed the store (the tick moved):
//                   lock, attach, read every record into the cache, detach, unlock, then the lookup
//   seek lookup     for comparison, one record read from the file by the layer alone: lock,
//                   attach, seek through the index, read, detach, unlock
//   site write      CEFS::WriteSiteRecord replacing a site: four fields enciphered, one
//                   transaction, then the cache reload and the tick that every change makes
//   reload          CEFS::OpenSSODB after the tick moved: one full cache reload
// and, for 1,000 sites in a session of a master login made through the object:
//   site read       SSOGetSiteHandle of a random site and its four getters (warm cache)
//   site values     GetSiteValues into a Scripting.Dictionary asking for the four texts
//   dictionary      the system's Scripting.Dictionary alone: Count, Keys (4 keys), one Item put
// and, with the user-chosen master login (SSO option 'A', set for the run), for 1,000 and 10,000
// sites:
//   login right     SSOLogin without a session and with the right master login: the lockout
//                   checks, the master record, the last-login record written, the session made
//   login wrong     the same with a wrong password (counted, nothing written)
//   write master    SSOWriteMaster: every site enciphered again under a new master login in one
//                   batch, then the new session
//
//   python3 tools/wine.py run build/Client/credstore/bench/efs_bench.exe
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "CEFS.h"
#include "RecordBuffer.h"
#include "RzUtils.h"
#include "SiteRecord.h"
#include "scrrun.h"

#include "BenchClock.h"

namespace {

const char kKeyText[] = "benchmark master password";

CStringA DatabasePath() {
    CStringA folder;
    RzUtilsGetCorvAppDataDir(&folder);
    return folder + "KelSSO.DAT";
}

unsigned long DatabaseKB() {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(DatabasePath(), GetFileExInfoStandard, &data)) return 0;
    return data.nFileSizeLow / 1024;
}

// The site record of carrier i, enciphered under the key text as the object stores it.
CStringA SiteValue(CEFS* efs, int i, const char* keyText = kKeyText) {
    char user[32], password[32];
    _snprintf(user, sizeof user, "agent%05d", i);
    _snprintf(password, sizeof password, "Pw-%05d-carrier!", i);
    user[sizeof user - 1] = password[sizeof password - 1] = 0;
    CStringA fields[4];
    long status = 0;
    efs->EncipherValue(user, &status, keyText, &fields[0], false);
    efs->EncipherValue(password, &status, keyText, &fields[1], false);
    efs->EncipherValue("1234", &status, keyText, &fields[2], false);
    efs->EncipherValue("carrier comment", &status, keyText, &fields[3], false);
    int size = 0;
    std::unique_ptr<char[]> record = BuildSiteRecord(fields[0], fields[1], fields[2], fields[3], &size);
    return record ? CStringA(record.get()) : CStringA();
}

// Fills the store in one batch with a store object of its own, publishing on the session's tick.
bool Fill(CEFS* efs, int sites, volatile DWORD* tick, const char* keyText = kKeyText) {
    CMSESE writer;
    if (!writer.LoadEseLibrary()) return false;
    writer.SetChangeStampPointer(tick);
    if (!writer.BeginBatch()) return false;
    for (int i = 0; i < sites; ++i) {
        CStringA key(corvbench::SiteKey(i).c_str());
        CComBSTR buffer(BuildRecordBuffer(key, SiteValue(efs, i, keyText), kDefaultKeyLength).GetString());
        if (writer.InsertKey(key, buffer) != 0) return false;
    }
    writer.EndBatch();
    return true;
}

bool Run(int sites) {
    DeleteFileA(DatabasePath());
    CComObject<CEFS>* efs = nullptr;
    if (FAILED(CComObject<CEFS>::CreateInstance(&efs))) return false;
    CComPtr<IEFS> hold(efs);
    if (efs->OpenSSODB() != 0) return false;

    SessionMapping session;
    if (!session.Map()) return false;
    volatile DWORD* tick = &session.View()->storeChangeTick;
    if (!Fill(efs, sites, tick)) return false;

    std::mt19937 random(12345);
    auto someKey = [&] { return CComBSTR(corvbench::SiteKey(int(random() % unsigned(sites))).c_str()); };
    auto lookup = [&] {
        CComBSTR value;
        long status = -7;
        efs->PrivLookupRecord(someKey(), &value, &status);
        return status == 0;
    };
    if (!lookup()) return false;  // loads the cache

    const int cachedLookups = 1000;
    double start = corvbench::NowMs();
    for (int i = 0; i < cachedLookups; ++i)
        if (!lookup()) return false;
    const double cachedLookup = (corvbench::NowMs() - start) / cachedLookups;

    const int fileLookups = 20;
    double total = 0;
    for (int i = 0; i < fileLookups; ++i) {
        *tick = *tick + 1;  // as another process's change does
        start = corvbench::NowMs();
        if (!lookup()) return false;
        total += corvbench::NowMs() - start;
    }
    const double fileLookup = total / fileLookups;

    // The layer alone, for comparison: one record from the file through the index.
    double seekLookup = 0;
    {
        CMSESE reader;
        reader.LoadEseLibrary();
        const int seeks = 20;
        start = corvbench::NowMs();
        for (int i = 0; i < seeks; ++i) {
            CStringA key(someKey());
            reader.Lock();
            reader.Open();
            bool found = reader.FindExact(key) == 0 && reader.CurrentRecordBuffer().m_str != nullptr;
            reader.Close();
            reader.Unlock();
            if (!found) return false;
        }
        seekLookup = (corvbench::NowMs() - start) / seeks;
    }

    const int writes = 10;
    start = corvbench::NowMs();
    for (int i = 0; i < writes; ++i) {
        long status = -7;
        efs->WriteSiteRecord(kKeyText, &status, SiteRecordMode::Site, CStringA(someKey()), "new user", "new password",
                             "", "changed");
        if (status != 0) return false;
    }
    const double write = (corvbench::NowMs() - start) / writes;

    const int reloads = 5;
    total = 0;
    for (int i = 0; i < reloads; ++i) {
        *tick = *tick + 1;
        start = corvbench::NowMs();
        if (efs->OpenSSODB() != 0) return false;
        total += corvbench::NowMs() - start;
    }
    const double reload = total / reloads;

    printf("%8d %10lu %12.3fms %12.2fms %12.2fms %12.2fms %12.2fms\n", sites, DatabaseKB(), cachedLookup,
           fileLookup, seekLookup, write, reload);
    return true;
}

const wchar_t kBenchUser[] = L"benchowner";
const char kBenchPassword[] = "Bench-master-1";

CComPtr<IDictionary> NewDictionary(const std::vector<const wchar_t*>& keys) {
    CLSID clsid;
    CComPtr<IDictionary> dictionary;
    if (FAILED(CLSIDFromProgID(L"Scripting.Dictionary", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IDictionary),
                                reinterpret_cast<void**>(&dictionary))))
        return nullptr;
    for (const wchar_t* name : keys) {
        CComVariant key(name), empty(L"");
        dictionary->put_Item(&key, &empty);
    }
    return dictionary;
}

// The site reads of a script: a handle for a site, then its four texts, on a warm cache.
bool RunSiteReads(int sites) {
    DeleteFileA(DatabasePath());
    CComObject<CEFS>* efs = nullptr;
    if (FAILED(CComObject<CEFS>::CreateInstance(&efs))) return false;
    CComPtr<IEFS> hold(efs);
    SessionMapping session;
    if (!session.Map()) return false;
    if (session.View()->sessionHandle != 0) efs->SSOLogOut(session.View()->sessionHandle);
    CComBSTR user(kBenchUser), password(kBenchPassword);
    long handle = 0;
    if (efs->SSOCreateDB(user, password, nullptr) != S_OK || efs->SSOLogin(user, password, &handle) != S_OK ||
        handle == 0)
        return false;
    if (!Fill(efs, sites, &session.View()->storeChangeTick, kBenchPassword)) return false;

    std::mt19937 random(54321);
    auto readOne = [&] {
        CComBSTR key(corvbench::SiteKey(int(random() % unsigned(sites))).c_str());
        long site = 0;
        efs->SSOGetSiteHandle(handle, key, &site);
        CComBSTR texts[4];
        efs->SSOGetUserName(handle, site, &texts[0]);
        efs->SSOGetPassword(handle, site, &texts[1]);
        efs->SSOGetPIN(handle, site, &texts[2]);
        efs->SSOGetComment(handle, site, &texts[3]);
        return site != 0 && texts[2] == L"1234" && texts[3] == L"carrier comment";
    };
    if (!readOne()) return false;  // loads the cache
    const int reads = 1000;
    double start = corvbench::NowMs();
    for (int i = 0; i < reads; ++i)
        if (!readOne()) return false;
    const double siteRead = (corvbench::NowMs() - start) / reads;

    CComPtr<IDictionary> dictionary = NewDictionary({L"name", L"pwd", L"pin", L"comment"});
    if (!dictionary) return false;
    const int fills = 1000;
    start = corvbench::NowMs();
    for (int i = 0; i < fills; ++i) {
        CComBSTR key(corvbench::SiteKey(int(random() % unsigned(sites))).c_str());
        if (efs->GetSiteValues(handle, key, dictionary) != S_OK) return false;
    }
    const double siteValues = (corvbench::NowMs() - start) / fills;

    // The dictionary alone.
    const int calls = 10000;
    long count = 0;
    start = corvbench::NowMs();
    for (int i = 0; i < calls; ++i) dictionary->get_Count(&count);
    const double countCall = (corvbench::NowMs() - start) * 1000 / calls;
    start = corvbench::NowMs();
    for (int i = 0; i < calls; ++i) {
        CComVariant keys;
        dictionary->Keys(&keys);
    }
    const double keysCall = (corvbench::NowMs() - start) * 1000 / calls;
    CComVariant itemKey(L"pwd"), itemValue(L"a password of some length");
    start = corvbench::NowMs();
    for (int i = 0; i < calls; ++i) dictionary->put_Item(&itemKey, &itemValue);
    const double putCall = (corvbench::NowMs() - start) * 1000 / calls;

    efs->SSOLogOut(handle);
    printf("%8d sites: site handle + four getters %.3fms, GetSiteValues (4 keys) %.3fms\n", sites, siteRead,
           siteValues);
    printf("Scripting.Dictionary: Count %.3fus, Keys (4 keys) %.3fus, Item put %.3fus\n", countCall, keysCall, putCall);
    return true;
}

const wchar_t* const kMasterUsers[2] = {L"bench-master", L"bench-other"};
const char* const kMasterPasswords[2] = {"Bench-pass1!", "Other-pass2!"};

// The SSO option for the run, and back afterwards.
class SSOOptionForRun {
public:
    explicit SSOOptionForRun(const char* option) {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\DOV Services\\Corvanelink", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &m_key, nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
            return;
        }
        char value[16] = {};
        DWORD size = sizeof value - 1, type = 0;
        m_had = RegQueryValueExA(m_key, "SSOOption", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                    ERROR_SUCCESS && type == REG_SZ;
        if (m_had) m_saved = value;
        RegSetValueExA(m_key, "SSOOption", 0, REG_SZ, reinterpret_cast<const BYTE*>(option),
                       static_cast<DWORD>(strlen(option) + 1));
    }
    ~SSOOptionForRun() {
        if (!m_key) return;
        if (m_had)
            RegSetValueExA(m_key, "SSOOption", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_saved.c_str()),
                           static_cast<DWORD>(m_saved.size() + 1));
        else
            RegDeleteValueA(m_key, "SSOOption");
        RegCloseKey(m_key);
    }

private:
    HKEY m_key = nullptr;
    bool m_had = false;
    std::string m_saved;
};

bool RunLogin(int sites) {
    DeleteFileA(DatabasePath());
    CComObject<CEFS>* efs = nullptr;
    if (FAILED(CComObject<CEFS>::CreateInstance(&efs))) return false;
    CComPtr<IEFS> hold(efs);
    if (efs->SSOCreateDB(CComBSTR(kMasterUsers[0]), CComBSTR(kMasterPasswords[0]), nullptr) != S_OK) return false;
    SessionMapping session;
    if (!session.Map() || !Fill(efs, sites, &session.View()->storeChangeTick, kMasterPasswords[0])) return false;

    auto login = [&](const char* password) {
        long handle = 0;
        efs->SSOLogin(CComBSTR(kMasterUsers[0]), CComBSTR(password), &handle);
        return handle;
    };
    long handle = login(kMasterPasswords[0]);  // loads the cache
    if (handle == 0) return false;

    const int logins = 20;
    double right = 0;
    for (int i = 0; i < logins; ++i) {
        efs->SSOLogOut(handle);
        double start = corvbench::NowMs();
        handle = login(kMasterPasswords[0]);
        right += corvbench::NowMs() - start;
        if (handle == 0) return false;
    }
    efs->SSOLogOut(handle);
    // Four wrong ones at a time: the fifth would start a lockout.
    double wrong = 0;
    int wrongCount = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 4; ++i, ++wrongCount) {
            double start = corvbench::NowMs();
            if (login("Wrong-pass9!") != 0) return false;
            wrong += corvbench::NowMs() - start;
        }
        handle = login(kMasterPasswords[0]);
        if (handle == 0) return false;
        efs->SSOLogOut(handle);
    }
    handle = login(kMasterPasswords[0]);

    const int changes = sites > 1000 ? 2 : 6;
    double change = 0;
    for (int i = 1; i <= changes; ++i) {
        const int next = i % 2;
        double start = corvbench::NowMs();
        efs->SSOWriteMaster(CComBSTR(kMasterUsers[next]), CComBSTR(kMasterPasswords[next]),
                            CComBSTR(kMasterPasswords[next]), nullptr, nullptr, &handle);
        change += corvbench::NowMs() - start;
        if (handle == 0) return false;
    }
    efs->SSOLogOut(handle);
    printf("%8d %10lu %12.2fms %12.2fms %12.1fms\n", sites, DatabaseKB(), right / logins, wrong / wrongCount,
           change / changes);
    return true;
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The prefix's own store is put aside for the run and back afterwards.
    const CStringA path = DatabasePath();
    const CStringA saved = path + ".bench-saved";
    const bool hadStore = MoveFileExA(path, saved, MOVEFILE_REPLACE_EXISTING) != FALSE;

    printf("%8s %10s %14s %14s %14s %14s %14s\n", "sites", "file KB", "cached lookup", "file lookup", "seek lookup",
           "site write", "reload");
    int result = 0;
    for (int sites : {100, 1000, 10000}) {
        if (!Run(sites)) {
            printf("%8d failed\n", sites);
            result = 1;
            break;
        }
    }
    if (result == 0 && !RunSiteReads(1000)) {
        printf("site reads failed\n");
        result = 1;
    }
    if (result == 0) {
        SSOOptionForRun optionA("A");
        printf("\n%8s %10s %14s %14s %14s\n", "sites", "file KB", "login right", "login wrong", "write master");
        for (int sites : {1000, 10000}) {
            if (!RunLogin(sites)) {
                printf("%8d failed\n", sites);
                result = 1;
                break;
            }
        }
    }
    DeleteFileA(path);
    if (hadStore) MoveFileExA(saved, path, MOVEFILE_REPLACE_EXISTING);
    CoUninitialize();
    return result;
}
