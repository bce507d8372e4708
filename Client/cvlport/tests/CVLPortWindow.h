// Test helper: a CVLPort.exe of the test's folder, started as a child and read and driven from
// outside as a person (and another program) would: its "CorvPPFrame" window, toolbar, address
// field, status bar, boxes, and its browser object obtained with "WM_HTML_GETOBJECT".
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <oleacc.h>

#include <atlbase.h>

#include <string>

#include "TestProcess.h"
#include "WindowSearch.h"

namespace cvlporttest {

using corvtest::ClassOf;
using corvtest::Eventually;
using corvtest::FindChild;
using corvtest::FindTopLevel;
using corvtest::Settle;
using corvtest::WindowText;

// Navigate2 with only the address. The universal marshaller refuses null VARIANT pointers, so the
// omitted arguments go as VT_EMPTY, as a script's would.
inline HRESULT NavigateTo(IWebBrowser2* browser, VARIANT* url) {
    ATL::CComVariant none;
    return browser->Navigate2(url, &none, &none, &none, &none);
}

class CVLPortWindow {
public:
    explicit CVLPortWindow(const std::string& arguments = std::string()) : m_child("CVLPort.exe", arguments) {}

    bool started() const { return m_child.started(); }
    corvtest::Child& process() { return m_child; }
    DWORD pid() const { return GetProcessId(m_child.handle()); }

    // The frame, once the window shows "about:blank" (or the address given) in its address field.
    HWND WaitForFrame(const std::string& address = "about:blank") {
        if (!Eventually([&] {
                m_frame = FindTopLevel(pid(), "CorvPPFrame");
                return m_frame && Address() == address;
            }))
            return nullptr;
        return m_frame;
    }
    HWND frame() const { return m_frame; }

    HWND AddressField() const {
        return FindChild(m_frame, [](HWND h) { return GetDlgCtrlID(h) == 1000 && ClassOf(h) == "Edit"; });
    }
    std::string Address() const {
        HWND field = m_frame ? AddressField() : nullptr;
        return field ? WindowText(field) : std::string();
    }
    HWND ToolBar() const { return FindChild(m_frame, [](HWND h) { return ClassOf(h) == "ToolbarWindow32"; }); }
    HWND StatusBar() const {
        return FindChild(m_frame, [](HWND h) { return ClassOf(h) == "msctls_statusbar32"; });
    }
    HWND ReBar() const { return FindChild(m_frame, [](HWND h) { return ClassOf(h) == "ReBarWindow32"; }); }

    bool ButtonEnabled(int id) const {
        return SendMessageA(ToolBar(), TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
    }
    // A person's click on a toolbar button: its rectangle is read through the other process's
    // memory, then the mouse goes down and up in its middle.
    bool ClickButton(int id) const {
        HWND bar = ToolBar();
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid());
        if (!bar || !process) return false;
        void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
        RECT rc = {};
        SIZE_T read = 0;
        const bool ok = remote && SendMessageA(bar, TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(remote)) &&
                        ReadProcessMemory(process, remote, &rc, sizeof rc, &read) && read == sizeof rc;
        if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        CloseHandle(process);
        if (!ok) return false;
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        PostMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(bar, WM_LBUTTONUP, 0, at);
        Settle(bar);
        return true;
    }
    // The message pane's text (a status bar's window text is its first pane).
    std::string StatusText() const {
        HWND bar = StatusBar();
        return bar ? WindowText(bar) : std::string();
    }

    // The browser object, as another program gets it.
    HRESULT GetBrowser(IWebBrowser2** browser) const {
        *browser = nullptr;
        const UINT message = RegisterWindowMessageA("WM_HTML_GETOBJECT");
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(m_frame, message, 0, 0, SMTO_BLOCK, 20000, &result) || !result) return E_FAIL;
        ATL::CComPtr<IUnknown> unknown;
        const HRESULT hr = ObjectFromLresult(result, IID_IUnknown, 0, reinterpret_cast<void**>(&unknown));
        if (FAILED(hr)) return hr;
        return unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser));
    }

private:
    corvtest::Child m_child;
    HWND m_frame = nullptr;
};

}  // namespace cvlporttest
