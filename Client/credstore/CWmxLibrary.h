// The loader of WMX.DLL, the record manager of the store's older file format (Platform/wmx/wmx.h):
// the library is found by name in the installation folder, else in the program's folder or the
// system folder (never in the current folder or on the search path, where anyone may have put a
// file of that name), and its 40 entries are looked up by name.
//
// The process keeps one loaded from its first conversion on (ProcessWmxLibrary); the older-format
// probe of the database layer loads one of its own around each probe (HoldsOlderStore).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

#include <mutex>
#include <string>

#include "wmx.h"

class CWmxLibrary {
public:
    static const int kEntryCount = 40;

    CWmxLibrary() = default;
    ~CWmxLibrary() { Unload(); }
    CWmxLibrary(const CWmxLibrary&) = delete;
    CWmxLibrary& operator=(const CWmxLibrary&) = delete;

    // Once per object: loads the library and binds its entries. True when the module is loaded and
    // all 40 entries were found (later calls give the same answer while it stays loaded).
    bool Load();
    // Looks up the 40 entries by name: true when all were found.
    bool BindEntries();
    // When loaded: closes every file of the library (operation 28) and frees the module.
    void Unload();
    bool IsLoaded() const { return m_module != nullptr; }

    // The text of a result code (a negated wmx result, negated back).
    static const char* ResultText(long code);

    // What Load found: the library's own version (operation 26), the low 16 bits of the least
    // significant half of the file version, and the file it was loaded from.
    long LibraryVersion() const { return m_libraryVersion; }
    unsigned FileVersionBuild() const { return m_fileVersionBuild; }
    const CStringA& ModulePath() const { return m_modulePath; }

    // The entries, for a library loaded with all of them.
    long Open(const CStringA& path, long mode);
    // The first (next) record's bytes; false at the end.
    bool GetFirst(long handle, std::string* record);
    bool GetNext(long handle, std::string* record);
    long Close(long handle);

private:
    HMODULE LoadModule();
    void ReadVersions();
    long Operation(long code);
    template <class T>
    T Entry(int index) const {
        return reinterpret_cast<T>(reinterpret_cast<void*>(m_entries[index]));
    }

    std::mutex m_lock;
    HMODULE m_module = nullptr;
    PFN_wmx_udt m_udt = nullptr;
    bool m_allEntries = false;
    bool m_loadedOnce = false;
    FARPROC m_entries[kEntryCount] = {};
    long m_libraryVersion = 0;
    unsigned m_fileVersionBuild = 0;
    CStringA m_modulePath;
};

// The process's library, never freed.
CWmxLibrary& ProcessWmxLibrary();

// The older-format probe of the database layer: whether the file at the path is a store of the
// older format (the library opens it). A failed probe is logged with the library's result.
bool HoldsOlderStore(const CStringA& path);
