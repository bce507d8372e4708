// Times the credential database through its own layer, for stores of 100, 1,000 and 10,000
// records of the size of a site record:
//   cached lookup   PrivLookupRecord while the cache is current (no file access)
//   file lookup     one lookup from the file: lock, attach, seek, read, detach, unlock
//   site write      WriteRecord replacing a site (one transaction, then the cache reload and
//                   publication that every change makes)
//   reload          Refresh after another process changed the store: lock, attach, read every
//                   record into the cache, detach, unlock
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>

#include "CredentialRecords.h"
#include "RecordBuffer.h"

#include "BenchClock.h"

namespace {

// About the length of a site record of four enciphered fields.
std::string Value(int i, int version) {
    std::string value = "64 ";
    while (value.size() < 240) value += static_cast<char>('0' + (value.size() * 13 + unsigned(i) + unsigned(version)) % 10);
    return value;
}

class Folder {
public:
    Folder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        char name[64];
        _snprintf(name, sizeof name, "corvbench-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        name[sizeof name - 1] = 0;
        path_ = std::string(base) + name;
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~Folder() {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileA((path_ + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path_.c_str());
    }
    CStringA path() const { return CStringA(path_.c_str()) + "\\"; }
    unsigned long DatabaseKB() const {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA((path_ + "\\KelSSO.DAT").c_str(), GetFileExInfoStandard, &data)) return 0;
        return data.nFileSizeLow / 1024;
    }

private:
    std::string path_;
};

bool Run(int records) {
    Folder folder;
    volatile DWORD tick = CMSESE::kUnsetTick;
    CMSESE store(folder.path());
    if (!store.LoadEseLibrary()) return false;
    CredentialRecords access(&store);
    access.SetStoreChangeTick(&tick);
    CStringA path;
    if (access.OpenSSODB('A', &path) != 0) return false;

    if (!store.BeginBatch()) return false;
    for (int i = 0; i < records; ++i) {
        CStringA key(corvbench::SiteKey(i).c_str());
        CComBSTR buffer(BuildRecordBuffer(key, Value(i, 0).c_str(), kDefaultKeyLength).GetString());
        if (store.InsertKey(key, buffer) != 0) return false;
    }
    store.EndBatch();
    if (store.CachedRecordCount() != size_t(records)) return false;

    std::mt19937 random(12345);
    auto someKey = [&] { return CComBSTR(corvbench::SiteKey(int(random() % unsigned(records))).c_str()); };

    const int lookups = 200;
    double start = corvbench::NowMs();
    for (int i = 0; i < lookups; ++i) {
        CComBSTR value;
        long status = -7;
        access.PrivLookupRecord(someKey(), &value, &status);
        if (status != 0) return false;
    }
    double cachedLookup = (corvbench::NowMs() - start) / lookups;

    const int fileLookups = 20;
    start = corvbench::NowMs();
    for (int i = 0; i < fileLookups; ++i) {
        CStringA key(someKey());
        store.Lock();
        store.Open();
        bool found = store.FindExact(key) == 0 && store.CurrentRecordBuffer().m_str != nullptr;
        store.Close();
        store.Unlock();
        if (!found) return false;
    }
    double fileLookup = (corvbench::NowMs() - start) / fileLookups;

    const int writes = 10;
    start = corvbench::NowMs();
    for (int i = 0; i < writes; ++i) {
        CComBSTR key = someKey();
        CComBSTR value(Value(i, 1).c_str());
        long status = -7;
        access.WriteRecord(key, value, static_cast<long>(value.Length()), &status);
        if (status != 0) return false;
    }
    double write = (corvbench::NowMs() - start) / writes;

    const int reloads = 5;
    start = corvbench::NowMs();
    for (int i = 0; i < reloads; ++i) {
        tick = tick + 1;  // as if another process had changed the store
        store.Refresh(false);
        if (store.CachedRecordCount() != size_t(records)) return false;
    }
    double reload = (corvbench::NowMs() - start) / reloads;

    printf("%8d %10lu %12.3fms %12.2fms %12.2fms %12.2fms\n", records, folder.DatabaseKB(), cachedLookup, fileLookup,
           write, reload);
    return true;
}

}  // namespace

int main() {
    printf("%8s %10s %14s %14s %14s %14s\n", "records", "file KB", "cached lookup", "file lookup", "site write",
           "reload");
    for (int records : {100, 1000, 10000}) {
        if (!Run(records)) {
            printf("%8d failed\n", records);
            return 1;
        }
    }
    return 0;
}
