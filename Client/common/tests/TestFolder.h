// Test helpers: a scratch folder beside the test program (inside the build tree, so nothing is
// left in the Wine prefix), and a process log that goes there instead of the user's client log.
#pragma once

#include <windows.h>

#include <string>

#include "RzUtils.h"

namespace corvtest {

// The folder of the running test program, without a trailing "\".
inline std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\'));
}

// Deletes a folder and everything in it, read-only files included.
inline void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

// A fresh, empty scratch folder named after the test, removed again on destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) : m_path(ProgramFolder() + "\\scratch-" + name) {
        RemoveTree(m_path);
        CreateDirectoryA((ProgramFolder()).c_str(), nullptr);
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// Points this process's log at "<program>.log" beside the program before any test runs, so the
// error lines that tests provoke never reach the user's client log in the prefix.
inline bool LogBesideProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string log(path);
    log = log.substr(0, log.rfind('.')) + ".log";
    RzUtilsStartLogging(log.c_str());
    return true;
}

}  // namespace corvtest
