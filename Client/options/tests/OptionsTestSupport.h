// What the option program's tests share: CorvOpts.exe started as a child, driven through
// tools/uidriver as a person would, and the configuration keys of both hives emptied for each test
// and put back afterwards.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegistrySandbox.h"
#include "TestProcess.h"
#include "UiDriver.h"

namespace optstest {

// The installed version the tests configure, and the caption it gives the dialog.
const char kVersion[] = "4.5.6.7";
const char kCaption[] = "Corvanelink Management Options, Version 4.5.6.7";
const char kErrorCaption[] = "Corvanelink Configuration Error";
const char kOptionsCaption[] = "Corvanelink Options";
const char kTestCaption[] = "Corvanelink Password Server Connection Test";

// uidriver's step that finds a window of CorvOpts by its caption.
inline std::string Window(const char* caption) { return std::string("window #32770 \"") + caption + "\" "; }

// CorvOpts.exe (beside CorvCli.dll), started without arguments; killed at the end if still running.
class OptionsProgram {
public:
    explicit OptionsProgram(bool bInheritHandles = false) {
        std::string command = std::string("\"") + CORV_CORVOPTS_EXE + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (corvtest::StartProcess(CORV_CORVOPTS_EXE, command, bInheritHandles, &startup, &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
            m_pid = info.dwProcessId;
        }
    }
    ~OptionsProgram() {
        if (!m_process) return;
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 10000);
        CloseHandle(m_process);
    }
    OptionsProgram(const OptionsProgram&) = delete;
    OptionsProgram& operator=(const OptionsProgram&) = delete;

    DWORD pid() const { return m_pid; }
    bool Running() const { return m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }
    // The exit code, or -1 when the program did not end in time.
    long Wait(DWORD ms = 30000) const {
        if (!m_process || WaitForSingleObject(m_process, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<long>(code);
    }

    // Runs uidriver's steps against the program's windows. The output lines, and "fail" as the
    // last one when a step failed (uidriver then closes the program's windows).
    std::vector<std::string> Drive(const std::string& steps, DWORD timeoutMs = 20000) const {
        if (!m_pid) return {"fail: CorvOpts.exe did not start"};
        corvtest::UiDriver driver(steps, timeoutMs, m_pid);
        const long rc = driver.Finish(120000);
        std::vector<std::string> lines = driver.lines();
        if (rc != 0) lines.push_back("fail (exit " + std::to_string(rc) + ")");
        return lines;
    }

private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

// The value a uidriver reading printed ("text 203 ..." -> what follows "text 203 "); "<none>"
// when no line has that prefix.
inline std::string Reading(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size() + 1, prefix + " ") == 0) return line.substr(prefix.size() + 1);
    return "<none>";
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One configuration value a test sets up: in HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, a DWORD or
// a string (REG_SZ unless another type is given).
struct Setting {
    bool bMachine;
    const char* name;
    DWORD type;
    std::string text;
    DWORD number;
};
inline Setting M(const char* name, DWORD number) { return {true, name, REG_DWORD, "", number}; }
inline Setting M(const char* name, const std::string& text, DWORD type = REG_SZ) { return {true, name, type, text, 0}; }
inline Setting U(const char* name, DWORD number) { return {false, name, REG_DWORD, "", number}; }
inline Setting U(const char* name, const std::string& text, DWORD type = REG_SZ) { return {false, name, type, text, 0}; }

// Both configuration keys start empty, with the installed version set per user (so the dialog's
// caption is known, with or without a machine key); both are restored afterwards.
class OptionsTest : public corvtest::ConfigTest {
protected:
    void SetUp() override { user.SetString("Version", kVersion); }

    void Apply(const std::vector<Setting>& settings) const {
        for (const Setting& s : settings) {
            const corvtest::ConfigKey& key = s.bMachine ? machine : user;
            if (s.type == REG_DWORD)
                key.SetDWORD(s.name, s.number);
            else
                key.SetString(s.name, s.text, s.type);
        }
    }

    // A value as the tests compare it: "-" when missing, the number of a DWORD, the text of a string.
    static std::string Shown(const corvtest::ConfigKey& key, const char* name) {
        const auto value = key.Get(name);
        if (value.first == REG_NONE) return "-";
        if (value.first == REG_DWORD) return std::to_string(key.GetDWORD(name));
        return key.GetText(name);
    }
};

}  // namespace optstest
