/*
 * Finds the diary import program for the current agency-management product and stores it through
 * RzUtilsSetDiaryProgram. ValidateDiaryProgram lets only the first call of the process run
 * FindAndStoreDiaryProgram, which does nothing when "DiaryOn" is 0 or the product is 'H'. A
 * configured "DiaryProgram" whose expanded path exists is kept, but product 'B' always searches.
 * 'A' looks for Brevik's Loadwell.exe under Program Files, and 'B' asks the registry first and the
 * WinSys file second. Any other product without a configured program has "DiaryOn" set to 0. A
 * found program is folded and stored; when none is found, the stored configuration is left as it
 * is.
 */
#include "DiaryProgram.h"

#include <atomic>
#include <string>

#include "PathUtils.h"
#include "RzUtils.h"
#include "ScopedHandle.h"

namespace diary {

namespace {

const CorvLogLevel kLogError = 0x00000020;
const CorvLogLevel kLogTrace = 0x30000020;
const char kValidate[] = "CSSOScript::ValidateDiaryProgram";
const DWORD kMaxWinSysBytes = 1 << 20;

// An empty folder becomes "\" alone, and "C:\Tolva" becomes "C:\Tolva\"; a folder that already
// ends in a backslash is returned unchanged.
CStringA WithBackslash(CStringA folder) {
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != '\\') folder += '\\';
    return folder;
}

// When %ProgramFiles% is not set, the expansion leaves the text unchanged, so the folder is built
// from the drive root of %windir%: "D:\Windows" gives "D:\Program Files". A %windir% that does not
// start with a drive letter, colon and backslash falls back to "C:\Program Files".
CStringA ProgramFilesFolder() {
    CStringA folder = "%ProgramFiles%";
    RzUtilsExpandPath(folder);
    if (folder == "%ProgramFiles%") {
        CStringA windows = "%windir%";
        RzUtilsExpandPath(windows);
        folder.Empty();
        if (windows.GetLength() >= 3 && isalpha(static_cast<unsigned char>(windows[0])) && windows[1] == ':' &&
            windows[2] == '\\')
            folder = windows.Left(3) + "Program Files";
    }
    if (folder.IsEmpty()) folder = "C:\\Program Files";
    return folder;
}

// The configured program when it names an existing file.
CStringA ConfiguredProgram() {
    CStringA program;
    GetCorvRegStringValue("DiaryProgram", &program, CORVREG_USER_THEN_MACHINE);
    // Existence is checked on the expanded copy, but the stored text is returned unexpanded, so
    // any environment variables in it are kept; an empty or missing value returns empty.
    CStringA expanded = program;
    RzUtilsExpandPath(expanded);
    return FileExists(expanded) ? program : CStringA();
}

CStringA BrevikProgram(const CStringA& programFiles) {
    const CStringA program = programFiles + "\\DOV\\Brevik\\Loadwell.exe";
    if (!FileExists(program)) {
        RzUtilsLog(kLogError, "Brevik diary import utility not found at: %s", program.GetString());
        return CStringA();
    }
    RzUtilsLog(kLogTrace, "%s setting Brevik diary program: %s", kValidate, program.GetString());
    return program;
}

// Tolva 5.1 and later name their folder in the machine's registry.
CStringA TolvaProgramFromRegistry() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ostrel\\Tolva", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CStringA();
    char value[MAX_PATH + 1] = {};
    // size is one byte less than the buffer, so the last byte always stays zero; strnlen below
    // still bounds the copy by the bytes returned, which need not end with a terminator.
    DWORD type = 0, size = MAX_PATH;
    const LONG result = RegQueryValueExA(key, "AppPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return CStringA();
    CStringA folder(value, static_cast<int>(strnlen(value, size)));
    if (folder.IsEmpty()) return CStringA();
    RzUtilsExpandPath(folder);
    const CStringA program = WithBackslash(folder) + "TolvaAct.exe";
    if (!FileExists(program)) {
        RzUtilsLog(kLogError, "Bogus Tolva 5.1+ 'AppPath' value in registry: %s", program.GetString());
        return CStringA();
    }
    return program;
}

// Older Tolva releases name their server folder in the text file "WinSys".
CStringA TolvaProgramFromWinSysFile(const CStringA& programFiles) {
    const CStringA path = programFiles + "\\DOV Tolva\\WinSys";
    CScopedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        RzUtilsLog(kLogError, "%s failed to open Tolva config file: %s", kValidate, path.GetString());
        return CStringA();
    }
    // At most 1 MiB is read in one call. A failed read leaves the text empty, which then fails the
    // format check below and is logged as an invalid format.
    std::string text(kMaxWinSysBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), &text[0], kMaxWinSysBytes, &read, nullptr)) read = 0;
    text.resize(read);
    CStringA program;
    if (!TolvaProgramFromWinSys(text, &program)) {
        RzUtilsLog(kLogError, "%s invalid format in Tolva config file: %s", kValidate, path.GetString());
        return CStringA();
    }
    if (!FileExists(program)) {
        RzUtilsLog(kLogError, "Bogus Tolva diary import path in 'WinSys': %s", program.GetString());
        return CStringA();
    }
    RzUtilsLog(kLogTrace, "%s setting Tolva diary program: %s", kValidate, program.GetString());
    return program;
}

}  // namespace

bool TolvaProgramFromWinSys(const std::string& text, CStringA* program) {
    const size_t key = text.find("server=");
    if (key == std::string::npos) return false;
    // 7 is the length of "server=". The match may sit anywhere in the text, not only at the start
    // of a line, and only the first one counts.
    const size_t value = key + 7;
    const size_t end = text.find_first_of("\r\n", value);
    // The value must end with CR or LF, so a "server=" on a last line without a line end, or with
    // nothing after the "=", is refused. Example: "server=\\host\share\r\n" gives
    // "\\host\share\Tolva\TolvaAct.exe".
    if (end == std::string::npos || end == value) return false;
    const std::string folder = text.substr(value, end - value);
    // A NUL inside the value would cut the text that c_str hands to CStringA.
    if (folder.find('\0') != std::string::npos) return false;
    *program = WithBackslash(CStringA(folder.c_str())) + "Tolva\\TolvaAct.exe";
    return true;
}

void FindAndStoreDiaryProgram() {
    const char product = RzUtilsGetDOVProductCode();
    // Product 'H' writes its diary to the upload folder and starts no program, so it needs none.
    if (GetCorvRegDWORDValue("DiaryOn", CORVREG_USER_THEN_MACHINE) == 0 || product == 'H') return;
    CStringA program = ConfiguredProgram();
    // For 'B' the search runs even when a configured program exists; if the search finds nothing,
    // the configured program stays in program.
    if (program.IsEmpty() || product == 'B') {
        const CStringA programFiles = ProgramFilesFolder();
        if (product == 'A') {
            program = BrevikProgram(programFiles);
        } else if (product == 'B') {
            CStringA found = TolvaProgramFromRegistry();
            if (found.IsEmpty()) found = TolvaProgramFromWinSysFile(programFiles);
            if (!found.IsEmpty()) {
                CStringA existing;
                // Only when a "DiaryProgram" value is already stored is the found path written
                // here with false; the end of this function then stores it again, folded, with
                // true.
                if (GetCorvRegStringValue("DiaryProgram", &existing, CORVREG_USER_THEN_MACHINE) == ERROR_SUCCESS)
                    RzUtilsSetDiaryProgram(found, false);
                program = found;
            }
        } else {
            // Reached only for a product other than 'A' or 'B' that has no usable configured
            // program; a configured program keeps the diary on for such a product.
            SetCorvRegDWORDValue("DiaryOn", 0, false);
            return;
        }
    }
    // Nothing was found, so the stored configuration and "DiaryOn" are left untouched.
    if (program.IsEmpty()) return;
    RzUtilsFoldProgramFilesPath(program);
    RzUtilsSetDiaryProgram(program, true);
}

HRESULT ValidateDiaryProgram() {
    static std::atomic<bool> s_validated{false};
    // exchange returns the previous value, so exactly one caller sees false and runs the search. A
    // concurrent caller returns S_OK at once, possibly before that search has finished.
    if (s_validated.exchange(true)) return S_OK;
    FindAndStoreDiaryProgram();
    return S_OK;
}

}  // namespace diary
