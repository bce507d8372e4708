// Helpers of the agent tests: the CorvUser processes running in the prefix, and agents created
// through COM as CorvCli's objects create them (a local server, by the interface's IID).
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <atlbase.h>

#include <set>

#include "TestProcess.h"

namespace agenttest {

// The ids of the running CorvUser.exe processes.
inline std::set<DWORD> CorvUserProcesses() {
    const std::vector<DWORD> ids = corvtest::ProcessesNamed("CorvUser.exe");
    return std::set<DWORD>(ids.begin(), ids.end());
}

// True once no CorvUser runs; false when one still runs after the time.
inline bool WaitForNoCorvUser(DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += 50) {
        if (CorvUserProcesses().empty()) return true;
        if (waited >= timeoutMs) return false;
        Sleep(50);
    }
}

// Ends the CorvUser processes that a test left behind (an agent held by a killed client) as they
// end themselves: WM_QUIT to their threads, so that each revokes its class objects. Killed
// instead, it would leave this process's later activations failing with RPC_S_SERVER_UNAVAILABLE.
inline void EndCorvUserProcesses() {
    const std::set<DWORD> ids = CorvUserProcesses();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            if (ids.count(entry.th32OwnerProcessID)) PostThreadMessage(entry.th32ThreadID, WM_QUIT, 0, 0);
        CloseHandle(snapshot);
    }
    for (DWORD id : ids) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process) continue;
        if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

// An agent of CorvUser for interface I; its creation's HRESULT.
template <class I>
HRESULT CreateAgent(REFCLSID clsid, CComPtr<I>& agent) {
    agent.Release();
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(I), reinterpret_cast<void**>(&agent.p));
}

}  // namespace agenttest
