// The other process of the database tests. Each verb works on the store of an application-data
// folder, with the store-change tick of a named session mapping:
//   insert FOLDER MAPPING KEY VALUE       insert one record; the exit code is 0 when stored
//   hold FOLDER HELD RELEASE              take the database mutex, signal HELD, wait for RELEASE
//   writer FOLDER MAPPING PROGRESS READY FIRST COUNT
//                                          replace records 0..COUNT-1 with generation FIRST, then
//                                          FIRST+1, ... until killed; before each replacement the
//                                          PROGRESS file says "generation record C", after it
//                                          "generation record D". READY is signalled first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"
#include "WriterRecords.h"

namespace {

HANDLE OpenNamedEvent(const char* name) { return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name); }

int Insert(char** argv) {
    storetest::SessionMapping mapping(argv[3]);
    CMSESE store(argv[2]);
    store.LoadEseLibrary();
    CredentialRecords records(&store);
    records.SetStoreChangeTick(mapping.tick());
    CComBSTR key(argv[4]), value(argv[5]);
    long status = 12345;
    records.PrivInsertRecord(key, value, static_cast<long>(value.Length()), &status);
    return status == 0 ? 0 : 2;
}

int Hold(char** argv) {
    CMSESE store(argv[2]);
    HANDLE held = OpenNamedEvent(argv[3]);
    HANDLE release = OpenNamedEvent(argv[4]);
    if (!held || !release) return 3;
    store.Lock();
    SetEvent(held);
    WaitForSingleObject(release, 120000);
    store.Unlock();
    return 0;
}

class Progress {
public:
    explicit Progress(const char* path)
        : file_(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Progress() { CloseHandle(file_); }
    bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
    // One fixed-size line, written in place.
    void Note(unsigned long generation, int record, char state) {
        char line[32];
        int n = _snprintf(line, sizeof line, "%010lu %04d %c\n", generation, record, state);
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        DWORD written = 0;
        WriteFile(file_, line, static_cast<DWORD>(n), &written, nullptr);
    }

private:
    HANDLE file_;
};

int Writer(char** argv) {
    storetest::SessionMapping mapping(argv[3]);
    Progress progress(argv[4]);
    HANDLE ready = OpenNamedEvent(argv[5]);
    unsigned long generation = strtoul(argv[6], nullptr, 10);
    int count = atoi(argv[7]);
    if (!progress.ok() || !ready) return 3;

    CMSESE store(argv[2]);
    store.LoadEseLibrary();
    CredentialRecords records(&store);
    records.SetStoreChangeTick(mapping.tick());
    CStringA path;
    if (records.OpenSSODB('A', &path) != 0) return 4;
    SetEvent(ready);
    for (;; ++generation) {
        for (int i = 0; i < count; ++i) {
            CComBSTR key(writerrecords::Key(i).c_str());
            CComBSTR value(writerrecords::Value(generation, i).c_str());
            progress.Note(generation, i, 'C');
            long status = 12345;
            records.PrivReplaceRecord(key, value, static_cast<long>(value.Length()), &status);
            if (status != 0) return 5;
            progress.Note(generation, i, 'D');
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    storetest::LogToScratchFile();
    std::string verb = argv[1];
    if (verb == "insert" && argc == 6) return Insert(argv);
    if (verb == "hold" && argc == 5) return Hold(argv);
    if (verb == "writer" && argc == 8) return Writer(argv);
    return 1;
}
