#pragma once

// The names of the plain files (no folders) that a search pattern such as "C:\dir\*.nr.xml" finds,
// in the order the file system lists them.
#include <windows.h>

#include <string>
#include <vector>

namespace corvtest {

inline std::vector<std::string> FileNames(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

}  // namespace corvtest
