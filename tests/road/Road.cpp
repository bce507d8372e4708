#include "Road.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "AgentTestSupport.h"
#include "CorvCliResource.h"
#include "FileNames.h"
#include "MonitorLink.h"
#include "RegistryKeys.h"
#include "TestFiles.h"
#include "TestFolder.h"
#include "TestProcess.h"
#include "UiDriver.h"

namespace road {

// The master login is typed into the database dialog, with the password entered twice as password
// and confirmation; the carrier values are passed to the site-writing script, and the playback's
// login POST is later compared with them.
const char Road::kMasterUser[] = "roadagent";
const char Road::kMasterPassword[] = "Road#Master71";
const char Road::kCarrier[] = "roadcarrier";
const char Road::kCarrierUser[] = "road.user";
const char Road::kCarrierPassword[] = "Carr1er#Secret";
const char Road::kCarrierPin[] = "PIN-8842";

namespace {

using corvtest::FileExists;
using corvtest::HostPath;
using corvtest::ReadWholeFile;
using corvtest::WriteWholeFile;

const char kIEAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
const char kStandInKey[] = "Software\\CorvTest\\IEStandIn";
const char kPublishedKey[] = "Software\\DOV\\RzClient";
const char kRequestPageTitle[] = "Corvanelink request";
const char kDatabaseDialogTitle[] = "Corvanelink Carrier Database User Name and Password";
// Log files in the profile folder, read in this order by LogSizes and ProgramsLogging, so the
// sizes that LogSizes returns line up with ProgramsLogging's index.
const char* const kLogs[] = {"CorvCli.log", "RzLaunch.log"};
// The recorder's output and diary paths; Saved records their values before the road changes them.
const char* const kRecorderVariables[] = {"CORV_DIARY_RECORDER_OUT", "CORV_DIARY_RECORDER_DIARY"};

std::string DataFile(const char* name) { return HostPath(CORV_ROAD_DATA_DIR) + "\\" + name; }


// Creates any missing keys on the way; if the key cannot be opened, nothing is written and no
// error is reported.
void SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS) return;
    RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(h);
}
void SetText(HKEY root, const char* key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    // The size counts the terminating zero, as the registry expects of string values.
    SetValue(root, key, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
void SetNumber(HKEY root, const char* key, const char* name, DWORD number) {
    SetValue(root, key, name, REG_DWORD, &number, sizeof number);
}

// An unset variable, or one longer than the buffer (GetEnvironmentVariableA then returns the size
// it needs), both give an empty string.
std::string Environment(const char* name) {
    char value[2048] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// The attribute lets the compiler check each call's arguments against the format.
std::string Figure(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));
std::string Figure(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // _vsnprintf leaves no terminator when the text is cut short, so the next line ends the text
    // at 1023 characters.
    _vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[sizeof text - 1] = 0;
    return text;
}

DWORD Since(double from, double to) { return to > from ? static_cast<DWORD>((to - from) * 1000.0 + 0.5) : 0; }

// Starts a command line without handing it any handle; the process handle (null on failure).
HANDLE StartCommand(const std::string& commandLine, DWORD* pid) {
    // CreateProcessA may write into the command line buffer, so it gets a copy that it may change;
    // passing FALSE keeps the child from inheriting handles.
    std::string command = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return nullptr;
    // The thread handle is not needed; the caller owns the process handle and must close it.
    CloseHandle(info.hThread);
    if (pid) *pid = info.dwProcessId;
    return info.hProcess;
}

long WaitForExit(HANDLE process, DWORD ms) {
    // Gives -1 for a process that never started or did not end in time; the process is left
    // running.
    if (!process || WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<long>(code);
}

struct WindowsOf {
    DWORD pid;
    std::vector<HWND> windows;
};
// EnumWindows calls this for each top-level window; it keeps the browser frame windows of one
// process, and returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    auto* of = reinterpret_cast<WindowsOf*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (pid == of->pid && strcmp(name, "IEFrame") == 0) of->windows.push_back(window);
    return TRUE;
}

// The process whose monitor window is up for the program, or 0 when none is.
DWORD MonitorWindowProcess(const std::wstring& program) {
    const HWND window = FindMonitorWindow(program);
    DWORD pid = 0;
    if (window) GetWindowThreadProcessId(window, &pid);
    return pid;
}

}  // namespace

// Everything the road changes outside its own folders, put back in reverse order.
struct Road::Saved {
    // Members are built in declaration order and destroyed in reverse, so the last change made is
    // the first put back.
    corvtest::SavedConfigKey user{HKEY_CURRENT_USER};
    corvtest::SavedConfigKey machine{HKEY_LOCAL_MACHINE};
    corvtest::SavedKeyTree published{HKEY_CURRENT_USER, "Software\\DOV"};
    corvtest::SavedKeyTree standIn{HKEY_CURRENT_USER, kStandInKey};
    corvtest::SavedKeyTree appPath{HKEY_LOCAL_MACHINE, kIEAppPath};
    corvtest::SavedKeyTree edge{HKEY_CLASSES_ROOT, "microsoft-edge"};
    std::vector<std::pair<std::string, std::string>> environment;
    // The script hosts that were running before the road started; the destructor looks ids up in
    // this list with binary_search, which needs the list sorted.
    std::vector<DWORD> scriptHostsBefore = corvtest::ProcessesNamed("wscript.exe");

    Saved() {
        // An empty saved value is put back by deleting the variable, so a variable that was unset
        // ends up unset again.
        for (const char* name : kRecorderVariables) environment.emplace_back(name, Environment(name));
    }
    ~Saved() {
        for (const auto& variable : environment)
            SetEnvironmentVariableA(variable.first.c_str(), variable.second.empty() ? nullptr : variable.second.c_str());
    }
};

Road::Road(Narration narrate) : narrate_(std::move(narrate)) {
    const DWORD start = GetTickCount();
    // An early return leaves saved_ null, so the destructor skips ending processes and restoring
    // settings that were never changed.
    if (!stub_.IsAvailable()) {
        Fail("no service stand-in: " + stub_.WhyNot());
        return;
    }
    // No monitor of an earlier run may meet this one.
    const std::string monitorPath = HostPath(CORV_ROAD_RZLAUNCH);
    // At most five rounds: each asks the monitor to shut down (5 s), terminates it if it does not
    // acknowledge, and allows half a second for the window to go.
    for (int round = 0; round < 5; ++round) {
        HWND window = FindMonitorWindow(std::wstring(monitorPath.begin(), monitorPath.end()));
        if (!window) break;
        if (SendMonitorCommand(window, "shutdown", 5000) != MonitorReply::Acknowledged) TerminateMonitor(window, 5000);
        Sleep(500);
    }
    // Saved is taken after the old monitors have gone and before any setting changes, so it
    // records the state as the road found it.
    saved_.reset(new Saved);

    // A folder unique to this run; the trailing backslash lets file names be appended directly.
    work_ = HostPath(CORV_ROAD_WORK_DIR) + "\\" + corvtest::UniqueName("road") + "\\";
    exportDir_ = work_ + "exports\\";
    journal_ = work_ + "iestandin-journal.txt";
    diaryRecord_ = work_ + "diary-import-record.txt";
    // The result is ignored because the parent folder may already exist; only the run's own
    // folders must be new.
    CreateDirectoryA(HostPath(CORV_ROAD_WORK_DIR).c_str(), nullptr);
    if (!CreateDirectoryA(work_.c_str(), nullptr) || !CreateDirectoryA(exportDir_.c_str(), nullptr)) {
        Fail("cannot make the road's folder " + work_);
        return;
    }

    // A fresh profile: the product's application-data folder is put aside (a folder left aside by
    // a run that never ended is put back first).
    char appData[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
    profile_ = std::string(appData) + "\\DOV Services\\Corvanelink\\";
    profileAside_ = std::string(appData) + "\\DOV Services\\Corvanelink.road-aside";
    const std::string profileFolder = profile_.substr(0, profile_.size() - 1);
    // A folder left aside by a run that never finished holds the real profile: the leftover road
    // profile is removed and the real one moved back before it is put aside again.
    if (FileExists(profileAside_) && RemoveFolderOnceFree(profileFolder))
        MoveFileA(profileAside_.c_str(), profileFolder.c_str());
    if (FileExists(profileFolder)) {
        if (!MoveFileA(profileFolder.c_str(), profileAside_.c_str())) {
            Fail(Figure("cannot put the profile folder aside: error %lu", GetLastError()));
            return;
        }
        // Only a profile that actually existed is moved back at the end.
        profileMoved_ = true;
    }
    // Set even when no profile existed, so RestoreProfile still removes the folder that the road's
    // programs create.
    profileTaken_ = true;

    server_ = stub_.HttpsUrl();
    const char* config = corvtest::kConfigKey;
    // The installation's launch command, which the monitor publishes for the agency system.
    SetText(HKEY_LOCAL_MACHINE, config, "ZEPLaunchCMD", "\"" + HostPath(CORV_ROAD_RZLAUNCH) + "\"");
    SetText(HKEY_CURRENT_USER, config, "DOVProduct", "A");
    SetText(HKEY_CURRENT_USER, config, "SSOOption", "A");
    SetText(HKEY_CURRENT_USER, config, "Server", server_);
    SetText(HKEY_CURRENT_USER, config, "ExportDir", exportDir_);
    SetNumber(HKEY_CURRENT_USER, config, "DiaryOn", 1);
    SetText(HKEY_CURRENT_USER, config, "DiaryProgram", HostPath(CORV_ROAD_DIARY_RECORDER), REG_EXPAND_SZ);
    SetNumber(HKEY_CURRENT_USER, config, "LogLevel", 0x30001FFF);  // everything, so the log check sees every line
    // The diary recorder writes its record into the run's folder and keeps the diary as diary.al3
    // in the export folder.
    SetEnvironmentVariableA(kRecorderVariables[0], diaryRecord_.c_str());
    SetEnvironmentVariableA(kRecorderVariables[1], (exportDir_ + "diary.al3").c_str());

    // The browser stand-in: its settings, and App Paths pointing at it; no "microsoft-edge"
    // handler, so the request queue opens Internet Explorer by its App Paths entry.
    saved_->standIn.Remove();
    SetNumber(HKEY_CURRENT_USER, kStandInKey, "ProxyPort", static_cast<DWORD>(stub_.HttpPort()));
    SetText(HKEY_CURRENT_USER, kStandInKey, "JournalPath", journal_);
    SetBrowserProtected(false);
    SetText(HKEY_LOCAL_MACHINE, kIEAppPath, nullptr, HostPath(CORV_ROAD_IEXPLORE));
    saved_->edge.Remove();

    // ServePages and StartMonitor record their own failure reasons.
    if (!ServePages() || !StartMonitor()) return;
    Narrate(Figure("step 1: product 'A', diary on, SSO option 'A', fresh profile; RzLaunch (pid %lu) started by "
                   "its published launch command and ready after %lu ms",
                   monitorPid_, GetTickCount() - start));
}

Road::~Road() {
    if (saved_) {
        EndBrowsers();
        // The shutdown is sent only to a monitor that is still running; if it is not acknowledged,
        // or the monitor does not end within 9 s, the process is terminated.
        if (monitor_ && WaitForSingleObject(monitor_, 0) == WAIT_TIMEOUT) {
            const std::string path = HostPath(CORV_ROAD_RZLAUNCH);
            HWND window = FindMonitorWindow(std::wstring(path.begin(), path.end()));
            if (!window || SendMonitorCommand(window, "shutdown", 5000) != MonitorReply::Acknowledged ||
                WaitForSingleObject(monitor_, 9000) != WAIT_OBJECT_0) {
                TerminateProcess(monitor_, 1);
                WaitForSingleObject(monitor_, 5000);
            }
        }
        // Script hosts of playbacks that never ended (a script stopped by an error waits in a box).
        const std::vector<DWORD>& before = saved_->scriptHostsBefore;
        for (DWORD id : corvtest::ProcessesNamed("wscript.exe")) {
            // Script hosts that were running before the road started are left alone.
            if (std::binary_search(before.begin(), before.end(), id)) continue;
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
            if (!process) continue;
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        EndCorvUser();
    }
    // Runs even when saved_ is null, since the monitor handle may have been opened before a later
    // step failed.
    if (monitor_) CloseHandle(monitor_);
    RestoreProfile();
    if (!work_.empty()) corvtest::RemoveTree(work_.substr(0, work_.size() - 1));
    if (stub_.IsAvailable()) stub_.Reset();
    // Saved is reset last, so the registry and environment go back only after the road's processes
    // have ended and its folders are gone.
    saved_.reset();
}

void Road::Narrate(const std::string& line) const {
    if (narrate_) narrate_(line);
}

// Only the first reason is kept, since later failures are often its results; returning false lets
// callers write "return Fail(...)".
bool Road::Fail(const std::string& reason) {
    if (failure_.empty()) failure_ = reason;
    return false;
}

void Road::SetBrowserProtected(bool protectedMode) {
    SetText(HKEY_CURRENT_USER, kStandInKey, "Protected", protectedMode ? "yes" : "no");
}

bool Road::ServePages() {
    struct Page {
        const char* path;
        std::string body;
        const char* type;
        int status;
    } pages[] = {
        {"/", ReadWholeFile(DataFile("RequestPage.html")), "text/html", 200},
        {"/index.asp", "<html><head><title>Corvanelink configuration</title></head><body>configuration</body></html>",
         "text/html", 200},
        {"/cpscript.asp", ReadWholeFile(DataFile("PlaybackScript.js")), "text/plain", 200},
        {"/carrier/login", ReadWholeFile(DataFile("CarrierLogin.html")), "text/html", 200},
        {"/carrier/session", "<html><head><title>Carrier home</title></head><body>welcome</body></html>", "text/html", 200},
        {"/road/*", "", "text/plain", 201},
    };
    if (!stub_.Reset()) return Fail("the service stand-in cannot be reset");
    for (const Page& page : pages) {
        // A missing data file reads as an empty body, which is caught here for the pages that must
        // have content.
        if (page.status == 200 && page.body.empty()) return Fail(std::string("missing road data for ") + page.path);
        corvtest::StubAnswer answer;
        answer.status = page.status;
        answer.body = page.body;
        answer.headers.push_back(std::string("Content-Type: ") + page.type);
        if (!stub_.SetAnswer(page.path, answer)) return Fail(std::string("cannot serve ") + page.path);
    }
    return true;
}

// Polls every 20 ms; only a window whose process is the monitor just started counts, and waiting
// stops early if that process has already ended.
bool Road::WaitForMonitorWindow(DWORD ms) {
    const std::string path = HostPath(CORV_ROAD_RZLAUNCH);
    const std::wstring program(path.begin(), path.end());
    for (DWORD waited = 0; waited < ms; waited += 20, Sleep(20)) {
        const DWORD pid = MonitorWindowProcess(program);
        if (pid && pid == monitorPid_) {
            // The window is up, but the monitor is also given up to 30 s to become idle for input
            // before commands are sent to it.
            WaitForInputIdle(monitor_, 30000);
            return true;
        }
        if (WaitForSingleObject(monitor_, 0) == WAIT_OBJECT_0) return false;
    }
    return false;
}

bool Road::StartMonitor() {
    const std::string program = HostPath(CORV_ROAD_RZLAUNCH);
    // The agency system reads the launch command that the monitor published; a monitor that never
    // ran here publishes it in a first run of its own, started by path.
    if (!corvtest::ReadString(HKEY_CURRENT_USER, kPublishedKey, "ZEPLaunchCMD", &launchCommand_) ||
        !SameProgramPath(ProgramOfCommandLine(launchCommand_.c_str()), std::wstring(program.begin(), program.end()))) {
        // That first run must end with 0 within 60 s, after which the command is read again.
        HANDLE first = StartCommand("\"" + program + "\" shutdown", nullptr);
        const long code = WaitForExit(first, 60000);
        if (first) CloseHandle(first);
        if (code != 0) return Fail(Figure("RzLaunch's publishing run by path ended with %ld", code));
        if (!corvtest::ReadString(HKEY_CURRENT_USER, kPublishedKey, "ZEPLaunchCMD", &launchCommand_))
            return Fail("RzLaunch published no launch command (ZEPLaunchCMD)");
    }
    if (LaunchMonitor(std::string())) return true;
    // Whether the new one ended, and whether another monitor's window is up, tell the causes apart.
    DWORD code = STILL_ACTIVE;
    if (monitor_) GetExitCodeProcess(monitor_, &code);
    const DWORD other = MonitorWindowProcess(std::wstring(program.begin(), program.end()));
    const std::string ended = code == STILL_ACTIVE ? "it still runs" : Figure("it ended with %lu", code);
    const std::string window = other ? Figure("a monitor window of pid %lu is up", other) : "no monitor window is up";
    return Fail(Figure("RzLaunch (pid %lu) started by its launch command shows no monitor window: %s; %s", monitorPid_,
                       ended.c_str(), window.c_str()));
}

bool Road::LaunchMonitor(const std::string& arguments) {
    // Any earlier monitor handle is closed first, and the pid is cleared so that a failed start
    // leaves 0.
    if (monitor_) CloseHandle(monitor_);
    monitorPid_ = 0;
    monitor_ = StartCommand(arguments.empty() ? launchCommand_ : launchCommand_ + " " + arguments, &monitorPid_);
    return monitor_ && WaitForMonitorWindow(30000);
}

long Road::RunLaunchCommand(const std::string& arguments, DWORD timeoutMs) {
    corvtest::ServiceStubClient::Send("GET", stub_.HttpUrl() + "/road/launch?" +
                                                 corvtest::ServiceStubClient::UrlEncode(arguments));
    HANDLE later = StartCommand(launchCommand_ + " " + arguments, nullptr);
    if (!later) return -1;
    const long code = WaitForExit(later, timeoutMs);
    // A launch command that outlives the timeout is terminated, and -1 is returned.
    if (code == -1) TerminateProcess(later, 1);
    CloseHandle(later);
    return code;
}

bool Road::CreateMasterLogin() {
    if (!ok()) return false;
    const DWORD start = GetTickCount();
    // The person at the dialog, as uidriver plays them.
    const std::string steps = std::string("window #32770 \"") + kDatabaseDialogTitle + "\" " +
                              Figure("settext %d \"%s\" settext %d \"%s\" settext %d \"%s\" click %d gone",
                                     IDC_DB_USERNAME, kMasterUser, IDC_DB_PASSWORD, kMasterPassword, IDC_DB_CONFIRM,
                                     kMasterPassword, IDOK);
    // It is started before the launch command runs, so it is already waiting when the dialog
    // appears.
    corvtest::UiDriver person(steps, 30000, monitorPid_);
    if (!person.started()) return Fail("uidriver.exe does not start beside the program");
    const long later = RunLaunchCommand("configure", 60000);
    const long driven = person.Finish(60000);
    // The driver's result is checked before the launch command's exit code; its output lines are
    // joined with " | " into the reason.
    if (driven != 0) {
        std::string lines;
        for (const std::string& line : person.lines()) lines += " | " + line;
        return Fail(Figure("the database dialog was not completed (uidriver %ld)", driven) + lines);
    }
    if (later != 0) return Fail(Figure("the launch command \"configure\" ended with %ld", later));
    if (!FileExists(profile_ + "KelSSO.DAT")) return Fail("no credential database after the dialog");
    if (WaitForSingleObject(monitor_, 0) != WAIT_TIMEOUT) return Fail("RzLaunch ended during \"configure\"");
    // Waits up to 20 s for the first fetch of the configuration page.
    const bool configurationPage = stub_.WaitForCount("/index.asp", 1, 20000) >= 1;
    Narrate(Figure("step 2: master login created through RzLaunch's database dialog (driven by uidriver) in %lu ms; "
                   "configuration page %s",
                   GetTickCount() - start, configurationPage ? "opened" : "NOT opened"));
    // Returns true when the page was fetched, and otherwise records the failure and returns false.
    return configurationPage || Fail("the configuration page was not opened after \"configure\"");
}

bool Road::WriteCarrierSite() {
    if (!ok()) return false;
    const DWORD start = GetTickCount();
    // The script runs from the road's folder, where its output goes.
    const std::string script = work_ + "WriteSite.js";
    std::string output;
    // 0xFFFFFFFF stands for a script that could not be copied, so the failure is reported through
    // the same message.
    const DWORD code =
        WriteWholeFile(script, ReadWholeFile(DataFile("WriteSite.js")))
            ? corvtest::RunCscript(script, Figure("%s %s \"%s\" %s", kCarrier, kCarrierUser, kCarrierPassword, kCarrierPin),
                                   &output, 60000)
            : 0xFFFFFFFF;
    if (code != 0) return Fail(Figure("the carrier site was not written (cscript %lu) %s", code, output.c_str()));
    Narrate(Figure("step 2: carrier site \"%s\" (user name, password, PIN) written by a script in %lu ms", kCarrier,
                   GetTickCount() - start));
    return true;
}

std::string Road::WriteExport(ExportKind kind, std::string* content) {
    const bool al3 = kind == ExportKind::Al3;
    const std::string bytes = ReadWholeFile(DataFile(al3 ? "Export.al3" : "Export.xml"));
    // The counter is shared by both kinds and by every pass, so names such as DOV1.xml and
    // DOV2.al3 never repeat within a run.
    const std::string path = exportDir_ + Figure("DOV%d.%s", ++exportCount_, al3 ? "al3" : "xml");
    // Written under another name and renamed, as a product finishes an export.
    if (!WriteWholeFile(path + ".part", bytes) || !MoveFileA((path + ".part").c_str(), path.c_str())) return std::string();
    if (content) *content = bytes;
    return path;
}

bool Road::WaitForPageReport(const std::string& key, DWORD timeoutMs, std::string* report) {
    // Polls every 50 ms; the newest report is checked first, and an empty key accepts any report.
    for (DWORD waited = 0; waited <= timeoutMs; waited += 50, Sleep(50)) {
        std::vector<StubRecord> records;
        ReadStubRecords(stub_, "/road/page", &records);
        for (auto r = records.rbegin(); r != records.rend(); ++r) {
            if (key.empty() || FormValue(r->body, "key") == key) {
                *report = r->body;
                return true;
            }
        }
    }
    return false;
}

bool Road::RunRequest(ExportKind kind, bool playback, RequestRun* run) {
    *run = RequestRun();
    run->kind = kind;
    run->exportPath = WriteExport(kind, &run->exportContent);
    if (run->exportPath.empty()) return false;
    std::vector<StubRecord> before;
    // The last sequence number seen so far marks the records that came before this request, so
    // only later ones count.
    ReadStubRecords(stub_, "", &before);
    const int lastSeq = before.empty() ? 0 : before.back().seq;

    const DWORD start = GetTickCount();
    // A playback request gets "-wp carrier=<name>" before the quoted export path.
    run->launchExit = RunLaunchCommand((playback ? std::string("-wp carrier=") + kCarrier + " " : std::string()) + "\"" +
                                       run->exportPath + "\"");
    run->handOverMs = GetTickCount() - start;
    if (run->launchExit != 0) return false;

    // The request page of this export: its key's letter names the export's kind.
    const char letter = kind == ExportKind::Al3 ? 'L' : 'X';
    double launched = 0, paged = 0;
    // Polls for up to 30 s, until a request page with this kind's key has been fetched.
    for (DWORD waited = 0; waited <= 30000 && run->key.empty(); waited += 50) {
        std::vector<StubRecord> records;
        ReadStubRecords(stub_, "", &records);
        for (const StubRecord& r : records) {
            if (r.seq <= lastSeq) continue;
            if (r.path == "/road/launch" && !launched) launched = r.time;
            const std::string key = FormValue(r.query, "KEY");
            // The KEY value starts with a 4-character prefix followed by the kind's letter.
            // "CVL_X123.nr.xml" (15 characters) ends in ".nr.xml", so 11 characters are dropped (4
            // of prefix and 7 of suffix), giving substr(4, 4) = "X123"; without the suffix, the
            // key is everything from index 4.
            if (r.path == "/" && key.size() > 5 && key[4] == letter) {
                run->key = key.substr(4, key.size() > 11 && key.compare(key.size() - 7, 7, ".nr.xml") == 0 ? key.size() - 11
                                                                                                            : std::string::npos);
                paged = r.time;
                break;
            }
        }
        if (run->key.empty()) Sleep(50);
    }
    if (run->key.empty()) return false;
    // Page time is measured from the recorded launch to the page fetch.
    run->pageMs = Since(launched, paged);
    if (!WaitForPageReport(run->key, 60000, &run->pageReport)) return false;

    std::vector<StubRecord> posts;
    ReadStubRecords(stub_, "/request/content", &posts);
    // If several content posts carry this key, the last one is kept.
    for (const StubRecord& r : posts) {
        if (FormValue(r.query, "key") != run->key) continue;
        run->posted = r.body;
        run->postStatus = r.answerStatus;
        run->contentMs = Since(launched, r.time);
    }
    return true;
}

bool Road::OpenRequestPage(const std::string& key) {
    std::string base = key;
    // The suffix is removed and added back, so a key given with or without ".nr.xml" opens the
    // same URL.
    if (base.size() > 7 && base.compare(base.size() - 7, 7, ".nr.xml") == 0) base.erase(base.size() - 7);
    std::string browser;
    if (!corvtest::ReadString(HKEY_LOCAL_MACHINE, kIEAppPath, nullptr, &browser)) return false;
    // Opens the page with whatever program the App Paths entry names; the process is not waited
    // for.
    HANDLE process = StartCommand("\"" + browser + "\" " + server_ + "?KEY=CVL_" + base + ".nr.xml", nullptr);
    if (!process) return false;
    CloseHandle(process);
    return true;
}

bool Road::WaitForPlayback(DWORD timeoutMs, PlaybackRun* run) {
    *run = PlaybackRun();
    double called = 0, posted = 0;
    // Every poll rereads all records: the last playback call sets the start time, and a login POST
    // counts only once a playback call has been seen.
    for (DWORD waited = 0; waited <= timeoutMs; waited += 50, Sleep(50)) {
        std::vector<StubRecord> records;
        ReadStubRecords(stub_, "", &records);
        for (const StubRecord& r : records) {
            if (r.path == "/road/playback") called = r.time;
            if (called && r.path == "/carrier/session" && r.method == "POST") {
                posted = r.time;
                run->user = FormValue(r.body, "user");
                run->password = FormValue(r.body, "pwd");
                run->pin = FormValue(r.body, "pin");
            }
            if (r.path == "/road/played") run->scriptReport = r.body;
            if (r.path == "/road/page" && !FormValue(r.body, "playback").empty())
                run->status = FormValue(r.body, "playback");
        }
        // Waiting stops once both the login POST and the script's report have arrived, or at once
        // when the script reports an error.
        if (posted && !run->scriptReport.empty()) break;
        if (run->scriptReport.compare(0, 5, "error") == 0) break;
    }
    run->loginMs = Since(called, posted);
    // Success rests on the login POST alone; the other fields are filled with whatever arrived in
    // time.
    return posted != 0;
}

bool Road::PlayPass(bool protectedMode, PassResult* result) {
    *result = PassResult();
    result->protectedMode = protectedMode;
    if (!ok()) return false;
    // The normal pass narrates steps 3 to 6; the protected pass is step 7 throughout.
    auto step = [protectedMode](int normal) { return protectedMode ? 7 : normal; };
    const char* pass = protectedMode ? "protected" : "normal";
    EndBrowsers();
    SetBrowserProtected(protectedMode);
    stub_.Clear();
    // Marks the journal length and each log's size, so only lines written during this pass are
    // counted later.
    const size_t journalMark = JournalLines().size();
    const std::vector<size_t> logMark = LogSizes();

    // Steps 3 and 4: each export handed over by a later instance, queued, read and completed by the page.
    const bool xml = RunRequest(ExportKind::Xml, false, &result->xml);
    const bool al3 = RunRequest(ExportKind::Al3, true, &result->al3);
    Narrate(Figure("step %d (%s): XML and AL3 exports handed over by the launch command (exit %ld, %ld) in %lu and %lu ms",
                   step(3), pass, result->xml.launchExit, result->al3.launchExit, result->xml.handOverMs,
                   result->al3.handOverMs));
    Narrate(Figure("step %d (%s): key files %s and %s opened at the request page after %lu and %lu ms, content "
                   "(%u and %u bytes) held by the service after %lu and %lu ms, requests %s and %s",
                   step(4), pass, result->xml.key.c_str(), result->al3.key.c_str(), result->xml.pageMs, result->al3.pageMs,
                   static_cast<unsigned>(result->xml.posted.size()), static_cast<unsigned>(result->al3.posted.size()),
                   result->xml.contentMs, result->al3.contentMs,
                   FormValue(result->xml.pageReport, "complete") == "ok" ? "completed" : "NOT completed",
                   FormValue(result->al3.pageReport, "complete") == "ok" ? "completed" : "NOT completed"));
    if (!xml || !al3) return Fail(Figure("%s pass: a request did not reach its page (XML: %s, AL3: %s)", pass,
                                         xml ? "ok" : "failed", al3 ? "ok" : "failed"));

    // Step 5: the diary import program, started by whoever closed the diary, keeps the diary file.
    // (The recorder writes its record under another name and renames it.)
    for (DWORD waited = 0; waited <= 20000 && (result->diaryRecord = ReadWholeFile(diaryRecord_)).empty(); waited += 50)
        Sleep(50);
    DeleteFileA(diaryRecord_.c_str());
    // The bytes after "diary: " (7 characters) are the diary file: a record "diary: abc" gives 10
    // - 0 - 7 = 3 bytes.
    const size_t diaryAt = result->diaryRecord.find("diary: ");
    Narrate(Figure("step %d (%s): diary records written; the diary import program %s",
                   step(5), pass,
                   diaryAt == std::string::npos ? "did NOT run"
                                                : Figure("received the diary file (%u bytes)",
                                                         static_cast<unsigned>(result->diaryRecord.size() - diaryAt - 7)).c_str()));

    // Step 6: the carrier-login playback that the AL3 page started.
    const bool played = WaitForPlayback(60000, &result->playback);
    Narrate(Figure("step %d (%s): playback status \"%s\", script: %s; login form POST with user \"%s\" recorded %lu ms "
                   "after PlaybackByUser",
                   step(6), pass, result->playback.status.c_str(),
                   result->playback.scriptReport.c_str(), result->playback.user.c_str(), result->playback.loginMs));

    std::vector<std::string> lines = JournalLines();
    std::set<std::string> answers;
    // Collects the protected= values of this pass's journal lines; each value ends at a space, CR
    // or LF.
    for (size_t i = journalMark; i < lines.size(); ++i) {
        const size_t at = lines[i].find("protected=");
        if (at != std::string::npos) answers.insert(lines[i].substr(at + 10, lines[i].find_first_of(" \r\n", at + 10) - at - 10));
    }
    // One distinct value is reported as it is, none as empty, and several as "mixed".
    result->browserProtected = answers.size() == 1 ? *answers.begin() : answers.empty() ? "" : "mixed";

    EndBrowsers();
    EndCorvUser();
    // Lists the programs whose log lines from this pass show content being read and a playback
    // being started.
    result->contentReaders = ProgramsLogging("CRequest::RequestContent(", logMark);
    result->playbackStarters = ProgramsLogging("CSSOScript::PlaybackByUser - created new process", logMark);
    // Key files and exports still in the export folder after the pass are recorded.
    for (const char* mask : {"*.nr.xml", "DOV*"})
        for (const std::string& name : ExportDirFiles(mask)) result->leftInExportDir.push_back(name);
    // The results are filled in before the failure is recorded, so a caller can still report them.
    if (!played) return Fail(Figure("%s pass: no login POST from the playback (%s)", pass, result->playback.scriptReport.c_str()));
    return true;
}

bool Road::Shutdown(long* monitorExit) {
    *monitorExit = -1;
    if (!ok()) return false;
    const DWORD start = GetTickCount();
    const long later = RunLaunchCommand("shutdown", 30000);
    *monitorExit = WaitForExit(monitor_, 15000);
    // Key files are counted after the monitor has exited.
    const size_t keyFiles = ExportDirFiles("*.nr.xml").size();
    Narrate(Figure("step 8: \"shutdown\" through the launch command (exit %ld): RzLaunch ended with %ld after %lu ms, "
                   "%u key files left",
                   later, *monitorExit, GetTickCount() - start, static_cast<unsigned>(keyFiles)));
    if (later != 0 || *monitorExit != 0) return Fail(Figure("shutdown: launch command %ld, monitor %ld", later, *monitorExit));
    return true;
}

std::vector<std::string> Road::ExportDirFiles(const char* mask) const {
    return corvtest::FileNames(exportDir_ + mask);
}

std::vector<std::string> Road::LogLinesHolding(const std::vector<std::string>& texts) const {
    std::vector<std::string> lines;
    for (const char* log : kLogs) {
        std::istringstream in(ReadWholeFile(profile_ + log));
        for (std::string line; std::getline(in, line);)
            for (const std::string& text : texts)
                if (!text.empty() && line.find(text) != std::string::npos) {
                    lines.push_back(std::string(log) + ": " + line);
                    break;
                }
    }
    return lines;
}

std::vector<size_t> Road::LogSizes() const {
    std::vector<size_t> sizes;
    // Sizes in bytes, in kLogs order; ProgramsLogging uses them as starting offsets.
    for (const char* log : kLogs) sizes.push_back(ReadWholeFile(profile_ + log).size());
    return sizes;
}

std::set<std::string> Road::ProgramsLogging(const std::string& text, const std::vector<size_t>& since) const {
    std::set<std::string> programs;
    for (size_t i = 0; i < sizeof kLogs / sizeof kLogs[0]; ++i) {
        const std::string log = ReadWholeFile(profile_ + kLogs[i]);
        // Filled from every line of the log, even those before the mark, so that processes which
        // opened the log earlier are still known by name.
        std::map<unsigned long, std::string> programOf;  // by process id, from each "Log file opened by" line
        size_t at = 0;
        while (at < log.size()) {
            size_t end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(at, end - at);
            const size_t opened = line.find(" Log file opened by ");
            const size_t pid = line.find(", PID=");
            if (opened != std::string::npos && pid != std::string::npos) {
                // " Log file opened by " is 20 characters and ", PID=" is 6: from " Log file
                // opened by C:\x\RzLaunch.exe, PID=123" the name is the path after its last slash,
                // "RzLaunch.exe", stored under process id 123.
                std::string program = line.substr(opened + 20, pid - opened - 20);
                program = program.substr(program.find_last_of("\\/") + 1);
                programOf[strtoul(line.c_str() + pid + 6, nullptr, 10)] = program;
            } else if (at >= (i < since.size() ? since[i] : 0) && line.find(text) != std::string::npos) {
                // A log line is taken to begin with its process id; an id that no "opened by" line
                // has named is reported as "?".
                const auto known = programOf.find(strtoul(line.c_str(), nullptr, 10));
                programs.insert(known == programOf.end() ? "?" : known->second);
            }
            at = end + 1;
        }
    }
    return programs;
}

std::vector<std::string> Road::JournalLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(journal_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<DWORD> Road::BrowserProcesses() const {
    std::set<DWORD> journaled;
    for (const std::string& line : JournalLines()) journaled.insert(strtoul(line.c_str(), nullptr, 10));
    std::vector<DWORD> running;
    // Only browser processes named in the journal are ended, so browsers the road did not start
    // are left alone.
    for (DWORD id : corvtest::ProcessesNamed("iexplore.exe"))
        if (journaled.count(id)) running.push_back(id);
    return running;
}

void Road::EndBrowsers() {
    for (DWORD id : BrowserProcesses()) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process) continue;
        WindowsOf of{id, {}};
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&of));
        // Asks each frame window to close, terminates the process if it has not ended after 10 s,
        // and then waits up to 5 s more for it to go.
        for (HWND window : of.windows) PostMessageA(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// CorvUser ends by itself a second after its last agent goes; one that outlives its callers is
// asked to end as it would end itself.
void Road::EndCorvUser() {
    // Waits up to 10 s for the process to end by itself before ending it.
    if (!agenttest::WaitForNoCorvUser(10000)) agenttest::EndCorvUserProcesses();
}

// The road's programs, just ended, may hold files of the profile a moment longer (on a loaded
// machine, or while a terminated process winds down): the folder goes once they let go.
bool Road::RemoveFolderOnceFree(const std::string& folder) {
    // Retries every 100 ms and gives up after 30 s; true once the folder is gone.
    for (DWORD waited = 0;; waited += 100) {
        corvtest::RemoveTree(folder);
        if (!FileExists(folder)) return true;
        if (waited >= 30000) return false;
        Sleep(100);
    }
}

void Road::RestoreProfile() {
    // Does nothing unless the constructor took the profile.
    if (!profileTaken_) return;
    const std::string folder = profile_.substr(0, profile_.size() - 1);
    // Runs from the destructor, so problems go to standard error instead of into the failure
    // reason; the real profile is moved back even when the road's folder is still held.
    if (!RemoveFolderOnceFree(folder))
        fprintf(stderr, "road: the road's profile folder %s is still held\n", folder.c_str());
    if (profileMoved_ && !MoveFileA(profileAside_.c_str(), folder.c_str()))
        fprintf(stderr, "road: the profile folder stays at %s (error %lu)\n", profileAside_.c_str(), GetLastError());
}

}  // namespace road
