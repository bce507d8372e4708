// Helpers of the database tests and their child program: scratch application-data folders, a
// session mapping of their own for the store-change tick, child processes and named events.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CMSESE.h"
#include "TestProcess.h"
#include "CMSESException.h"
#include "RecordBuffer.h"
#include "RzUtils.h"

namespace storetest {

using corvtest::UniqueName;

// The layer's log lines (failure paths are tested on purpose) go to a file of the temporary folder
// instead of the profile's client log.
inline bool LogToScratchFile() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    RzUtilsStartLogging((std::string(base) + "corvcredstore-tests.log").c_str());
    return true;
}

inline void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// An application-data folder of the test's own under the temporary folder; its path ends with "\".
class ScratchFolder {
public:
    ScratchFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        root_ = std::string(base) + UniqueName("corvstore");
        CreateDirectoryA(root_.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(root_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    CStringA path() const { return CStringA(root_.c_str()) + "\\"; }
    std::string File(const char* name) const { return root_ + "\\" + name; }
    std::string Database() const { return File("KelSSO.DAT"); }

private:
    std::string root_;
};

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A 64 KB session mapping whose store-change tick starts unset, as in a new mapping.
class SessionMapping {
public:
    explicit SessionMapping(const std::string& name = UniqueName("Local\\CorvStoreTest")) : name_(name) {
        SetLastError(ERROR_SUCCESS);
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, name_.c_str());
        bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        if (mapping_) view_ = static_cast<BYTE*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 65536));
        if (view_ && !existed) *tick() = CMSESE::kUnsetTick;
    }
    ~SessionMapping() {
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
    }
    SessionMapping(const SessionMapping&) = delete;
    SessionMapping& operator=(const SessionMapping&) = delete;

    const std::string& name() const { return name_; }
    volatile DWORD* tick() const {
        return view_ ? reinterpret_cast<volatile DWORD*>(view_ + kStoreChangeTickOffset) : nullptr;
    }

private:
    std::string name_;
    HANDLE mapping_ = nullptr;
    BYTE* view_ = nullptr;
};

using Event = corvtest::NamedEvent;

using corvtest::Child;

// One command-line argument: a "\" right before the closing quote is doubled, or it would escape it.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "\"" + text;
    if (!text.empty() && text.back() == '\\') quoted += '\\';
    return quoted + "\"";
}

// Every record of the store, in index order: the stored Name and the value part of its buffer.
typedef std::vector<std::pair<std::string, std::string>> Contents;

inline Contents ReadContents(CMSESE& store, long keyLength = kDefaultKeyLength) {
    Contents contents;
    bool tookLock = false;
    try {
        tookLock = store.Lock();
        if (store.Open() != 0 || !store.Attached()) throw CMSESException("not open");
        CComBSTR record;
        for (CComBSTR key = store.MoveFirst(&record); key.m_str; key = store.MoveNext(&record)) {
            CStringA value;
            SplitRecordBuffer(CStringA(record.m_str), keyLength, nullptr, &value);
            contents.emplace_back(std::string(CStringA(key.m_str).GetString()), std::string(value.GetString()));
            record.Empty();
        }
    } catch (const CMSESException&) {
        contents.emplace_back("(store did not open)", "");
    }
    store.Close();
    if (tookLock) store.Unlock();
    return contents;
}

}  // namespace storetest
