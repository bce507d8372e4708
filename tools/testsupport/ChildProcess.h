// Test helper: runs a program to its end (and everything of TestProcess.h).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestProcess.h"

namespace corvtest {

// Runs the command line and returns the program's exit code; fails the test (and returns
// 0xFFFFFFFF) when it cannot start or does not end within the time given.
inline DWORD RunProgram(std::string commandLine, DWORD timeoutMs = 60000) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!StartProcess(nullptr, commandLine, FALSE, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
        return 0xFFFFFFFF;
    }
    CloseHandle(pi.hThread);
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        ADD_FAILURE() << commandLine << " did not end";
    CloseHandle(pi.hProcess);
    return code;
}

// regsvr32, silent; /u with bUnregister.
inline DWORD RunRegsvr32(const std::string& dll, bool bUnregister = false) {
    return RunProgram(std::string("regsvr32.exe /s ") + (bUnregister ? "/u " : "") + "\"" + dll + "\"");
}

}  // namespace corvtest
