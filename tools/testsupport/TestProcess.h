// Processes, names and events for tests that span processes (no test framework needed, so
// the child programs of those tests use it as well).
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvtest {

// The full path of a program in this test program's own folder.
inline std::string ProgramBeside(const char* program) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(0, path.rfind('\\') + 1) + program;
}

// This program's file name, without its folder.
inline std::string ThisProgramName() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(path.rfind('\\') + 1);
}

// CreateProcessA (exe may be null: the command line names the program) for a test's helper or
// program under test. Under Wine a start has been seen to fail now and then in a long loaded run
// while the same start works the next time; a failed start is tried twice more, half a second
// apart. False (with GetLastError) when all three fail.
inline bool StartProcess(const char* exe, std::string command, BOOL inheritHandles, STARTUPINFOA* startup,
                         PROCESS_INFORMATION* info) {
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessA(exe, &command[0], nullptr, nullptr, inheritHandles, 0, nullptr, nullptr, startup, info))
            return true;
        const DWORD error = GetLastError();
        fprintf(stderr, "%s did not start (error %lu)%s\n", exe ? exe : command.c_str(), error,
                attempt < 2 ? "; trying again" : "");
        if (attempt == 2) {
            SetLastError(error);
            return false;
        }
        Sleep(500);
    }
}

// A kernel-object (or file) name that no other test run uses.
inline std::string UniqueName(const char* stem) {
    static LONG counter = 0;
    char name[128];
    _snprintf(name, sizeof name, "%s-%lu-%lu-%ld", stem, GetCurrentProcessId(), GetTickCount(),
              InterlockedIncrement(&counter));
    name[sizeof name - 1] = 0;
    return name;
}

// A named manual-reset event that a child process opens by its name.
class NamedEvent {
public:
    explicit NamedEvent(const char* stem = "Local\\CorvTestEvent") : name_(UniqueName(stem)) {
        handle_ = CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
    }
    ~NamedEvent() { CloseHandle(handle_); }
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    const std::string& name() const { return name_; }
    HANDLE handle() const { return handle_; }
    void Set() const { SetEvent(handle_); }

private:
    std::string name_;
    HANDLE handle_;
};

// The ids of the running processes of an image name ("CorvUser.exe"), in ascending order; with a
// parent id, only the children of that process.
inline std::vector<DWORD> ProcessesNamed(const char* image, DWORD parent = 0) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (_stricmp(entry.szExeFile, image) == 0 && (parent == 0 || entry.th32ParentProcessID == parent))
            ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Runs a JScript file under Wine's cscript with the arguments (a command line's tail), its output
// and errors going to "<script>.out"; its exit code (0xFFFFFFFF when it did not start or was
// ended after the time given) and what it wrote into *output.
inline DWORD RunCscript(const std::string& script, const std::string& arguments, std::string* output,
                        DWORD timeoutMs = 180000) {
    const std::string outPath = script + ".out";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::string command = "cscript.exe //nologo \"" + script + "\"" + (arguments.empty() ? "" : " " + arguments);
    PROCESS_INFORMATION process = {};
    DWORD code = 0xFFFFFFFF;
    if (StartProcess(nullptr, command, TRUE, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
        } else {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 30000);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    output->clear();
    HANDLE in = CreateFileA(outPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(in, buffer, sizeof buffer, &read, nullptr) && read) output->append(buffer, read);
        CloseHandle(in);
    }
    return code;
}

// A program of the test's own folder (or at the full path given), started with arguments; killed
// at the end if still running, unless detached.
class Child {
public:
    Child(const char* program, const std::string& arguments) {
        const std::string exe = strchr(program, '\\') ? std::string(program) : ProgramBeside(program);
        std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (StartProcess(exe.c_str(), command, FALSE, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            pid_ = info.dwProcessId;
        }
    }
    ~Child() {
        if (!process_) return;
        if (!detached_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
        CloseHandle(process_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return process_ != nullptr; }
    HANDLE handle() const { return process_; }
    DWORD pid() const { return pid_; }
    // Leaves the program running past this object (one that ends itself, or that the test ends).
    void Detach() { detached_ = true; }
    void Kill() {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 30000);
    }
    // The exit code, or -1 when the program did not end in time.
    long Wait(DWORD ms = 60000) {
        if (WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<long>(code);
    }
    // Waits for the event; false when the child ended (or time ran out) first.
    bool WaitFor(const NamedEvent& event, DWORD ms = 60000) const {
        HANDLE both[2] = {event.handle(), process_};
        return WaitForMultipleObjects(2, both, FALSE, ms) == WAIT_OBJECT_0;
    }

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    bool detached_ = false;
};

}  // namespace corvtest
