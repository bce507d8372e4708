// Helpers of the tests of a protected caller: this program imports the ieframe.dll stand-in from
// beside itself and answers "yes" to the protected-mode question, so every CorvCli object made in
// it (by ProgID, from the CorvCli.dll that the prefix registers) works through CorvUser's agents.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlcom.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CorvCli.h"
#include "CorvUser.h"
#include "TestProcess.h"

namespace agenttest {

// The running CorvUser.exe processes of the user.
inline std::vector<DWORD> CorvUserProcesses() { return corvtest::ProcessesNamed("CorvUser.exe"); }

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

}  // namespace agenttest
