// The store's files in its folder ("KelSSO.*": the database, the older file a conversion keeps,
// files set aside) and what each holds, for the tests that show that a recovery removes nothing
// that held records.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CMSESE.h"
#include "StoreTestSupport.h"

namespace storetest {

struct StoreFile {
    std::string name;
    std::string bytes;
    bool opened = false;  // the database, and the engine opened it
    Contents records;     // when opened
};

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every "KelSSO.*" file of the folder (ending with "\"), by name.
inline std::vector<StoreFile> StoreFilesIn(const std::string& folder) {
    std::vector<StoreFile> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "KelSSO.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        StoreFile file;
        file.name = found.cFileName;
        file.bytes = FileBytes(folder + file.name);
        if (_stricmp(file.name.c_str(), "KelSSO.DAT") == 0) {
            CMSESE store(folder.c_str());
            store.LoadEseLibrary();
            file.records = ReadContents(store);
            file.opened = !(file.records.size() == 1 && file.records.front().first == "(store did not open)");
            if (!file.opened) file.records.clear();
        }
        files.push_back(std::move(file));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(files.begin(), files.end(), [](const StoreFile& a, const StoreFile& b) { return a.name < b.name; });
    return files;
}

// Nothing of `before` is gone in `after`: a database that opened still holds each of its records
// (a login adds its own, and may write its time records again); any other file is still there
// byte for byte, under its own name or another. True when nothing is gone.
inline bool ExpectNothingRemoved(const std::vector<StoreFile>& before, const std::vector<StoreFile>& after) {
    bool nothingGone = true;
    for (const StoreFile& file : before) {
        if (file.opened) {
            auto now = std::find_if(after.begin(), after.end(), [&](const StoreFile& f) { return f.name == file.name; });
            if (now == after.end() || !now->opened) {
                ADD_FAILURE() << file.name << " no longer opens";
                nothingGone = false;
                continue;
            }
            for (const auto& record : file.records) {
                const bool timeRecord = record.first == "LastLoginKey" || record.first == "LockoutKey";
                const bool kept = std::any_of(now->records.begin(), now->records.end(), [&](const auto& r) {
                    return r.first == record.first && (timeRecord || r.second == record.second);
                });
                EXPECT_TRUE(kept) << file.name << " lost the record " << record.first;
                nothingGone = nothingGone && kept;
            }
            continue;
        }
        const bool kept = std::any_of(after.begin(), after.end(), [&](const StoreFile& f) { return f.bytes == file.bytes; });
        EXPECT_TRUE(kept) << file.name << " (" << file.bytes.size() << " bytes) is gone";
        nothingGone = nothingGone && kept;
    }
    return nothingGone;
}

// The names of the files set aside ("KelSSO.DAT.damaged-...").
inline std::vector<std::string> SetAsideFiles(const std::vector<StoreFile>& files) {
    std::vector<std::string> names;
    for (const StoreFile& file : files)
        if (file.name.compare(0, 18, "KelSSO.DAT.damaged") == 0) names.push_back(file.name);
    return names;
}

// Deletes the files a recovery set aside in the folder (the test's own leftovers).
inline void DeleteSetAsideFiles(const std::string& folder) {
    for (const std::string& name : SetAsideFiles(StoreFilesIn(folder))) DeleteFileA((folder + name).c_str());
}

}  // namespace storetest
