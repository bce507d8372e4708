// Helpers of the tests of a protected caller: this program imports the ieframe.dll stand-in from
// beside itself and answers "yes" to the protected-mode question, so every CorvCli object made in
// it (by ProgID, from the CorvCli.dll that the prefix registers) works through CorvUser's agents.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlcom.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CorvCli.h"
#include "CorvUser.h"

namespace agenttest {

// The running CorvUser.exe processes of the user.
inline std::vector<DWORD> CorvUserProcesses() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (_stricmp(entry.szExeFile, "CorvUser.exe") == 0) ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

// Waits until no CorvUser runs (an earlier test's server ends about 2 s after its last agent).
inline bool WaitForNoCorvUser(DWORD ms = 10000) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (CorvUserProcesses().empty()) return true;
        Sleep(50);
    }
    return false;
}

// An object by ProgID, as a page creates it.
template <class I>
HRESULT Create(const wchar_t* progId, I** object) {
    *object = nullptr;
    CLSID clsid = {};
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), reinterpret_cast<void**>(object));
}

// Whether an object of the ProgID can be made (it is released again).
inline HRESULT Creation(const wchar_t* progId) {
    CComPtr<IUnknown> object;
    return Create(progId, &object);
}

// A method called by name through IDispatch, as a page's script calls it; the arguments in their
// order. The exception's description goes to *description when the call raised one.
inline HRESULT Call(IDispatch* object, const wchar_t* name, std::initializer_list<CComVariant> arguments,
                    CComVariant* result, std::wstring* description = nullptr) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<CComVariant> reversed(arguments.begin(), arguments.end());
    std::vector<VARIANT> raw(reversed.rbegin(), reversed.rend());
    DISPPARAMS parameters = {raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    EXCEPINFO exception = {};
    result->Clear();
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, result, &exception, nullptr);
    if (hr == DISP_E_EXCEPTION && description && exception.bstrDescription) *description = exception.bstrDescription;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

// Runs a JScript file under Wine's cscript in a process of its own, which is not protected; its
// exit code, and what it wrote into *output.
inline DWORD RunCscript(const std::string& script, std::string* output) {
    const std::string outPath = script + ".out";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::string command = "cscript.exe //nologo \"" + script + "\"";
    PROCESS_INFORMATION process = {};
    DWORD code = 0xFFFFFFFF;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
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

}  // namespace agenttest
