/*
 * Loads the older store's record-manager library and calls into it. Load finds the module (the
 * installation folder by full path first, then the program and system folders), requires wmx_udt,
 * binds every named entry and reads the versions. Open, GetFirst, GetNext and Close then call
 * through the bound table and refuse with -18000 or false unless all entries were bound. Load and
 * Unload serialise on the object's mutex; HoldsOlderStore probes with an object of its own that
 * unloads when destroyed.
 */
#include "CWmxLibrary.h"

#include "RzUtils.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;

const char kLibraryName[] = "WMX.DLL";

// In the order of the entry table.
const char* const kEntryNames[CWmxLibrary::kEntryCount] = {
    "wmx_udt",        "wmx",          "wmx_Accelerate",  "wmx_Close",        "wmx_CloseAll",
    "wmx_Count",      "wmx_Create",   "wmx_CurrKeyPos",  "wmx_Delete",       "wmx_FileIsOpen",
    "wmx_FileSize",   "wmx_Flush",    "wmx_GetByKeyPos", "wmx_GetDirect",    "wmx_GetEqual",
    "wmx_GetEqualOrGreater", "wmx_GetEqualOrLess", "wmx_GetFileDef", "wmx_GetFileVer", "wmx_GetFirst",
    "wmx_GetGreater", "wmx_GetLast",  "wmx_GetLess",     "wmx_GetNext",      "wmx_GetPosition",
    "wmx_GetPrev",    "wmx_Insert",   "wmx_Integrity",   "wmx_Open",         "wmx_Rebuild",
    "wmx_Recover",    "wmx_Result",   "wmx_SetKeyPath",  "wmx_StepFirst",    "wmx_StepLast",
    "wmx_StepNext",   "wmx_StepPrev", "wmx_TimeOut",     "wmx_Update",       "wmx_Version",
};
// Positions in kEntryNames: 3 is wmx_Close, 19 wmx_GetFirst, 23 wmx_GetNext, 28 wmx_Open; the
// table order and these numbers must change together.
const int kClose = 3;
const int kGetFirst = 19;
const int kGetNext = 23;
const int kOpen = 28;

struct ResultEntry {
    long code;
    const char* text;
};
// The codes are positive; callers pass a negated result, so a handle of -30 gives "Access denied",
// and a code not listed gives "Unknown result code".
const ResultEntry kResultTexts[] = {
    {0, "Successful"},
    {1, "Not a Holvar file"},
    {2, "I/O error"},
    {3, "File not open"},
    {4, "Key not found"},
    {5, "Duplicate key"},
    {6, "Invalid key"},
    {7, "File corrupt"},
    {8, "No current position"},
    {9, "End of file"},
    {10, "Invalid page size"},
    {11, "Invalid number of key segments"},
    {12, "Invalid file definition string"},
    {13, "Invalid key segment position"},
    {14, "Invalid key segment length"},
    {15, "Inconsistent key segment definitions"},
    {20, "Invalid record length"},
    {21, "Invalid record address"},
    {22, "Lost record position"},
    {30, "Access denied"},
    {31, "File already exists"},
    {32, "No more file handles"},
    {33, "Max files open"},
    {40, "Accelerated access denied"},
    {41, "Acceleration cache error"},
    {46, "Access to file denied"},
    {50, "Data buffer too small"},
    {99, "Time-out"},
    {18000, "Holvar DLL not loaded"},
    {18001, "Operation canceled"},
};

// Accepts a drive path such as "C:\..." or a UNC path "\\..."; a relative or empty folder fails,
// so LoadModule skips the installation-folder attempt.
bool IsAbsolutePath(const CStringA& path) {
    return (path.GetLength() >= 3 && path[1] == ':' && path[2] == '\\') || path.Left(2) == "\\\\";
}

// The folder (with its "\") of this process's program.
CStringA ProgramFolder() {
    char path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH or more means the name was cut short; the empty result makes the caller
    // skip this folder.
    if (length == 0 || length >= MAX_PATH) return CStringA();
    CStringA text(path);
    // Keeps the trailing "\": "C:\App\x.exe" gives "C:\App\".
    return text.Left(text.ReverseFind('\\') + 1);
}

CStringA SystemFolder() {
    char path[MAX_PATH + 1] = {};
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return CStringA();
    // The system folder comes back without a trailing "\", so one is added before the library name
    // is appended.
    return CStringA(path) + "\\";
}

// The path's ANSI bytes go into the BSTR as they are, with no conversion to wide characters.
BSTR ByteBstr(const CStringA& text) { return SysAllocStringByteLen(text.GetString(), static_cast<UINT>(text.GetLength())); }

// Takes ownership of the returned string: its bytes are copied, then it is freed; a null record is
// the end or a failure.
bool TakeRecord(BSTR record, std::string* bytes) {
    if (!record) return false;
    bytes->assign(reinterpret_cast<const char*>(record), SysStringByteLen(record));
    SysFreeString(record);
    return true;
}

}  // namespace

const char* CWmxLibrary::ResultText(long code) {
    for (const ResultEntry& entry : kResultTexts)
        if (entry.code == code) return entry.text;
    return "Unknown result code";
}

HMODULE CWmxLibrary::LoadModule() {
    // The installation folder's copy, by its full path; its own imports are looked for beside it.
    CStringA installFolder;
    RzUtilsGetInstallDir(&installFolder);
    if (!installFolder.IsEmpty() && installFolder.Right(1) != "\\") installFolder += "\\";
    if (IsAbsolutePath(installFolder)) {
        const CStringA path = installFolder + kLibraryName;
        // LOAD_WITH_ALTERED_SEARCH_PATH makes the library's own imports resolve from its folder; a
        // failure is logged and the search goes on.
        if (HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return module;
        RzUtilsLogError(GetLastError(), kLogFailure, "LoadLibrary(%s)", path.GetString());
    }
    // Then by name, from the program's folder and the system folder only.
    HMODULE module =
        LoadLibraryExA(kLibraryName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Only an invalid-parameter error, from a system that lacks the search flags, leads to the
    // retry by full path.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
        // A system that does not know these flags: the same two folders by full path.
        for (const CStringA& folder : {ProgramFolder(), SystemFolder()}) {
            if (folder.IsEmpty()) continue;
            module = LoadLibraryExA(folder + kLibraryName, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (module) break;
        }
    }
    if (!module) RzUtilsLogError(GetLastError(), kLogFailure, "LoadLibrary(WMX.DLL)");
    return module;
}

bool CWmxLibrary::BindEntries() {
    bool all = true;
    for (int i = 0; i < kEntryCount; ++i) {
        m_entries[i] = GetProcAddress(m_module, kEntryNames[i]);
        if (!m_entries[i]) all = false;
    }
    return all;
}

long CWmxLibrary::Operation(long code) {
    // The code goes in the first slot of the seven-long block; when the call returns 0 the answer
    // is read from slot 6, otherwise the call's own nonzero result is returned.
    long block[7] = {code, 0, 0, 0, 0, 0, 0};
    long result = m_udt(block);
    return result == 0 ? block[6] : result;
}

void CWmxLibrary::ReadVersions() {
    long block[7] = {WMX_UDT_VERSION, 0, 0, 0, 0, 0, 0};
    // The version is kept only when the call succeeds; otherwise it stays 0.
    if (m_udt(block) == 0) m_libraryVersion = block[6];

    // The file version of the module that was loaded, wherever it came from.
    char path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameA(m_module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    m_modulePath = path;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return;
    CStringA data;
    if (!GetFileVersionInfoA(path, 0, size, data.GetBuffer(static_cast<int>(size)))) return;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    // The "\" query gives the fixed version block; the size check rejects a block shorter than the
    // structure.
    if (VerQueryValueA(data.GetString(), "\\", reinterpret_cast<void**>(&info), &infoSize) && info &&
        infoSize >= sizeof *info)
        m_fileVersionBuild = LOWORD(info->dwFileVersionLS);
}

bool CWmxLibrary::Load() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the first call tries to load: a failed load is not retried, and after Unload later
    // calls return false without loading again.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_module = LoadModule();
        if (m_module) {
            // wmx_udt is required on its own because Operation and ReadVersions call it without
            // checking m_allEntries.
            m_udt = reinterpret_cast<PFN_wmx_udt>(reinterpret_cast<void*>(GetProcAddress(m_module, "wmx_udt")));
            if (!m_udt) {
                FreeLibrary(m_module);
                m_module = nullptr;
            } else {
                // When another entry is missing, the module stays loaded but Load returns false
                // and the entry methods refuse.
                m_allEntries = BindEntries();
                ReadVersions();
            }
        }
    }
    return m_module && m_allEntries;
}

void CWmxLibrary::Unload() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_module) return;
    // Every file of the library is closed before its code is freed.
    Operation(WMX_UDT_CLOSE_ALL);
    FreeLibrary(m_module);
    m_module = nullptr;
    m_udt = nullptr;
    m_allEntries = false;
    for (FARPROC& entry : m_entries) entry = nullptr;
}

long CWmxLibrary::Open(const CStringA& path, long mode) {
    // -18000 is the negative of the table's code 18000, so ResultText can name it.
    if (!m_allEntries) return -18000;
    BSTR name = ByteBstr(path);
    long result = Entry<PFN_wmx_Open>(kOpen)(&name, &mode);
    SysFreeString(name);
    return result;
}

bool CWmxLibrary::GetFirst(long handle, std::string* record) {
    long keyNumber = 1;
    // When entries are missing, no call is made and the record is left untouched.
    return m_allEntries && TakeRecord(Entry<PFN_wmx_GetFirst>(kGetFirst)(&handle, &keyNumber), record);
}

bool CWmxLibrary::GetNext(long handle, std::string* record) {
    return m_allEntries && TakeRecord(Entry<PFN_wmx_GetNext>(kGetNext)(&handle), record);
}

long CWmxLibrary::Close(long handle) { return m_allEntries ? Entry<PFN_wmx_Close>(kClose)(&handle) : -18000; }

CWmxLibrary& ProcessWmxLibrary() {
    // Allocated and never deleted, so no destructor runs Unload at process exit.
    static CWmxLibrary* library = new CWmxLibrary;
    return *library;
}

bool HoldsOlderStore(const CStringA& path) {
    // A local object: its destructor closes the library's files and frees the module when the
    // probe returns.
    CWmxLibrary library;
    if (!library.Load()) return false;
    long handle = library.Open(path, WMX_MODE_SHARED_READ);
    // A handle of 1 or more is an open file; zero or a negative result is a failure, looked up
    // negated.
    if (handle >= 1) {
        library.Close(handle);
        return true;
    }
    RzUtilsLog(kLogFailure, "CEFS::OpenSSODB failed, WMX error = %ld (%s)", handle, CWmxLibrary::ResultText(-handle));
    return false;
}
