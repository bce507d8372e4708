/*
 * Makes this program the COM local server for both InternetExplorer.Application ProgIDs in HKLM
 * and sets up and tears down the test fixture. RegisterStandIn writes the class key and points
 * each ProgID's CLSID at it, first saving any other CLSID it replaces as a value named after that
 * ProgID under the class key; UnregisterStandIn reads those values back. SetUpFixture and
 * CleanUpFixture work as a pair through the HKCU settings key: setup saves there the App Paths and
 * capture-folder values it overwrites, and cleanup writes them back and deletes the key. Both end
 * the processes whose ids start the journal's lines.
 */
#include <windows.h>

#include <set>
#include <sstream>
#include <string>

#include "Registration.h"
#include "Settings.h"
#include "StandInGuids.h"

namespace {

// Besides the server's own subkeys, this key holds one value per ProgID: the CLSID that ProgID had
// before registration.
const wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\" IESTANDIN_CLSID_TEXT;
// Element [1], the versioned ProgID, is the one written as the class's ProgID.
const wchar_t* const kProgIds[] = {L"InternetExplorer.Application", L"InternetExplorer.Application.1"};
const wchar_t kAppPathKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

// For example "InternetExplorer.Application" gives
// "Software\Classes\InternetExplorer.Application\CLSID".
std::wstring ProgIdClassKey(const wchar_t* progId) { return std::wstring(L"Software\\Classes\\") + progId + L"\\CLSID"; }

// The tests run in several Wine prefixes (shards) at once, all with this one program: what the
// fixture keeps beside it carries the shard's number (CORV_SHARD) beyond shard 0.
std::wstring BesideProgram(const wchar_t* name, const wchar_t* extension) {
    // With OwnPath "C:\t\iestandin.exe" and CORV_SHARD "2", name "iestandin-journal" and extension
    // ".txt" give "C:\t\iestandin-journal.2.txt".
    std::wstring path = OwnPath();
    wchar_t shard[16] = {};
    const DWORD n = GetEnvironmentVariableW(L"CORV_SHARD", shard, 16);
    // GetEnvironmentVariableW returns the needed size when the buffer is too small, so n >= 16
    // means the value was not read; unset, too long or "0" all get no suffix.
    const bool own = n > 0 && n < 16 && wcscmp(shard, L"0") != 0;
    // If the path has no backslash, npos + 1 wraps to 0 and the result is the bare file name.
    return path.substr(0, path.find_last_of(L'\\') + 1) + name + (own ? L"." + std::wstring(shard) : L"") + extension;
}

std::wstring JournalPathBesideProgram() { return BesideProgram(L"iestandin-journal", L".txt"); }

// The PDF printer's capture folder of the tests: a folder beside the program.
std::wstring CaptureFolderBesideProgram() { return BesideProgram(L"pdfcaptures", L""); }

// Creates the key when it is missing; false if the key cannot be opened for writing or the value
// cannot be set.
bool WriteDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS) return false;
    LONG rc = RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

}  // namespace

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

bool RegisterStandIn() {
    // The three class-key writes are chained with &&, so the first failure skips the rest; the
    // server path is quoted so a path with spaces still launches.
    bool ok = WriteRegString(HKEY_LOCAL_MACHINE, kClassKey, nullptr, L"Internet Explorer stand-in") &&
              WriteRegString(HKEY_LOCAL_MACHINE, (std::wstring(kClassKey) + L"\\LocalServer32").c_str(), nullptr,
                             L"\"" + OwnPath() + L"\"") &&
              WriteRegString(HKEY_LOCAL_MACHINE, (std::wstring(kClassKey) + L"\\ProgID").c_str(), nullptr, kProgIds[1]);
    for (const wchar_t* progId : kProgIds) {
        const std::wstring key = ProgIdClassKey(progId);
        bool found = false;
        std::wstring previous = ReadRegString(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, &found);
        // Only a CLSID other than ours is saved, so registering twice never overwrites the saved
        // original with our own CLSID.
        if (found && _wcsicmp(previous.c_str(), IESTANDIN_CLSID_TEXT) != 0)
            ok = WriteRegString(HKEY_LOCAL_MACHINE, kClassKey, progId, previous) && ok;
        // ok is placed after the write so every ProgID is still written after an earlier failure.
        ok = WriteRegString(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, IESTANDIN_CLSID_TEXT) && ok;
    }
    return ok;
}

bool UnregisterStandIn() {
    bool ok = true;
    for (const wchar_t* progId : kProgIds) {
        bool saved = false;
        std::wstring previous = ReadRegString(HKEY_LOCAL_MACHINE, kClassKey, progId, &saved);
        const std::wstring key = ProgIdClassKey(progId);
        // With no saved CLSID only the ProgID's CLSID subkey is removed; the ProgID key itself
        // stays.
        if (saved) ok = WriteRegString(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, previous) && ok;
        else RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    }
    // Deleting the class tree also drops the saved CLSID values; a missing key counts as success,
    // so unregistering twice succeeds.
    LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey);
    return ok && (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND);
}

// Ends every stand-in that the journal names (an id is checked to be this program first).
static void EndJournalStandIns(const std::wstring& journal) {
    // A set, so an id named on several journal lines is ended once.
    std::set<DWORD> pids;
    HANDLE file = CreateFileW(journal.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        std::string text;
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) text.append(chunk, read);
        CloseHandle(file);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            pids.insert(static_cast<DWORD>(strtoul(line.c_str(), nullptr, 10)));
    }
    const std::wstring own = OwnPath();
    for (DWORD pid : pids) {
        // Skips id 0 and this process, so the fixture never ends itself.
        if (pid == 0 || pid == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process) continue;
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        // Only a stand-in: the id may belong to another program by now.
        if (QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, own.c_str()) == 0)
            TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

bool SetUpFixture() {
    wchar_t port[16] = {};
    // An unset port leaves the buffer empty, so wcstoul below yields 0 and ProxyPort is written as
    // 0.
    GetEnvironmentVariableW(L"CORV_STUB_HTTP_PORT", port, 16);
    const std::wstring journal = JournalPathBesideProgram();
    EndJournalStandIns(journal);  // left by a run that ended before its cleanup
    // Deleted after its ids are used, so this run starts a fresh journal.
    DeleteFileW(journal.c_str());
    HKEY settings = nullptr;  // a browser of this run is not protected unless its test says so
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &settings) == ERROR_SUCCESS) {
        RegDeleteValueW(settings, L"Protected");
        RegCloseKey(settings);
    }
    bool ok = WriteDword(HKEY_CURRENT_USER, kSettingsKey, L"ProxyPort", wcstoul(port, nullptr, 10)) &&
              WriteRegString(HKEY_CURRENT_USER, kSettingsKey, L"JournalPath", journal);
    bool hadAppPath = false, saved = false;
    std::wstring appPath = ReadRegString(HKEY_LOCAL_MACHINE, kAppPathKey, nullptr, &hadAppPath);
    ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"SavedAppPath", &saved);
    // The original is saved only once and never when it is already our path, so a second setup
    // without cleanup cannot save our own path as the value to restore.
    if (hadAppPath && !saved && _wcsicmp(appPath.c_str(), OwnPath().c_str()) != 0)
        ok = WriteRegString(HKEY_CURRENT_USER, kSettingsKey, L"SavedAppPath", appPath) && ok;
    bool hadFolder = false, savedFolder = false;
    std::wstring folder = ReadRegString(HKEY_LOCAL_MACHINE, kCaptureKey, kCaptureValue, &hadFolder);
    ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"SavedPDFDirectory", &savedFolder);
    if (hadFolder && !savedFolder && folder != CaptureFolderBesideProgram())
        ok = WriteRegString(HKEY_CURRENT_USER, kSettingsKey, L"SavedPDFDirectory", folder) && ok;
    // Failure here, such as the folder already existing, is ignored; only the registry writes
    // decide ok.
    CreateDirectoryW(CaptureFolderBesideProgram().c_str(), nullptr);
    ok = WriteRegString(HKEY_LOCAL_MACHINE, kCaptureKey, kCaptureValue, CaptureFolderBesideProgram()) && ok;
    return WriteRegString(HKEY_LOCAL_MACHINE, kAppPathKey, nullptr, OwnPath()) && ok;
}

bool CleanUpFixture() {
    // Prefer the journal path that setup recorded; fall back to the computed one if the settings
    // are gone.
    std::wstring journal = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"JournalPath");
    if (journal.empty()) journal = JournalPathBesideProgram();
    EndJournalStandIns(journal);
    bool saved = false;
    std::wstring appPath = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"SavedAppPath", &saved);
    // Without a saved value App Paths is left pointing at this program.
    bool ok = saved ? WriteRegString(HKEY_LOCAL_MACHINE, kAppPathKey, nullptr, appPath) : true;
    bool savedFolder = false;
    std::wstring folder = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"SavedPDFDirectory", &savedFolder);
    if (savedFolder) {
        ok = WriteRegString(HKEY_LOCAL_MACHINE, kCaptureKey, kCaptureValue, folder) && ok;
    } else {
        HKEY key = nullptr;
        // No saved folder means setup found none or found ours, so the value is removed rather
        // than restored.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCaptureKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, kCaptureValue);
            RegCloseKey(key);
        }
    }
    // Removing the settings key also clears the saved originals, so the next setup saves afresh.
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    return ok;
}
