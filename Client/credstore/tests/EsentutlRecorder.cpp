// Stands in for the system's esentutl.exe in the index-repair tests (Wine has none). It appends
// one line to the file named by CORV_RECORDER_LOG: its arguments, "|", the show-window value it
// was started with (-1 when none was given). When CORV_RECORDER_HOLD names an event, it then waits
// for it (at most two minutes) and appends "done".
#include <windows.h>

#include <cstdio>
#include <string>

// Marks the program, so that a test can tell this recorder from a real esentutl.exe.
extern const char kRecorderMark[];
const char kRecorderMark[] = "CorvEsentutlRecorder";

namespace {

std::string Environment(const char* name) {
    char value[MAX_PATH * 2] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? value : "";
}

// The command line after the program's own name.
std::string Arguments() {
    const char* p = GetCommandLineA();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

void Append(const std::string& path, const std::string& line) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int main() {
    std::string log = Environment("CORV_RECORDER_LOG");
    if (log.empty()) return 1;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    Append(log, Arguments() + "|" + std::to_string(show));

    std::string hold = Environment("CORV_RECORDER_HOLD");
    if (!hold.empty()) {
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, hold.c_str());
        if (event) {
            WaitForSingleObject(event, 120000);
            CloseHandle(event);
        }
        Append(log, "done");
    }
    return kRecorderMark[0] == 'C' ? 0 : 2;
}
