// The automation object in the test's own process with the browser stand-in: an asynchronous
// dialog request keeps the library loaded until its thread has pressed the button, although its
// object is gone and COM has let the library go; and the logon answer leaves alone a look-alike
// logon box of another process (here this one) owned by a window titled like the browser's frame.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <exdisp.h>

#include <string>

#include "ComApartment.h"
#include "KelIEBase.h"
#include "ServiceStubClient.h"

namespace {

const wchar_t kDialogTitle[] = L"Message from webpage";

HWND WaitForDialog(const wchar_t* title, bool present) {
    for (int i = 0; i < 150; ++i) {
        HWND dialog = FindWindowW(L"#32770", title);
        if ((dialog != nullptr) == present) return dialog;
        Sleep(100);
    }
    return FindWindowW(L"#32770", title);
}

class DialogsInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_EQ(emulator.CoCreateInstance(L"KelIEBase.NetIEEmulator"), S_OK);
        ASSERT_EQ(emulator->CreateBrowser(VARIANT_FALSE), S_OK);
        CComPtr<IUnknown> unknown;
        emulator->ObtainBrowserObject(&unknown);
        CComQIPtr<IWebBrowser2> proxy(unknown);
        SHANDLE_PTR hwnd = 0;
        ASSERT_TRUE(proxy && SUCCEEDED(proxy->get_HWND(&hwnd)));
        frame = reinterpret_cast<HWND>(hwnd);
    }
    void TearDown() override {
        if (frame) PostMessageW(frame, WM_CLOSE, 0, 0);
    }
    void Open(const std::string& path, const std::string& standIn) {
        corvtest::StubAnswer page;
        page.headers = {"Content-Type: text/html", "X-Stand-In: " + standIn};
        page.body = "<html><head><title>Dialogs in process</title></head><body>page</body></html>";
        ASSERT_TRUE(stub.SetAnswer(path, page));
        CComBSTR source;
        emulator->HTTPGet(CComBSTR((stub.HttpUrl() + path).c_str()), 0, &source);
    }

    corvtest::Apartment apartment;
    corvtest::ServiceStubClient stub;
    CComPtr<INetIEEmulator> emulator;
    HWND frame = nullptr;
};

TEST_F(DialogsInProcess, AnAsynchronousRequestKeepsTheLibraryLoadedUntilItHasPressed) {
    Open("/kelie/pinned", "dialog=OK:Pinned");
    ASSERT_NE(WaitForDialog(kDialogTitle, true), nullptr);
    long status = 0;
    ASSERT_EQ(emulator->CloseChildDialogByButtonAsync(CComBSTR(L"OK"), 1500, 3, &status), S_OK);
    EXPECT_EQ(status, -1);
    emulator.Release();
    for (int i = 0; i < 3; ++i) {
        CoFreeUnusedLibrariesEx(0, 0);
        Sleep(50);
    }
    EXPECT_NE(GetModuleHandleW(L"KelIEBase.dll"), nullptr) << "the thread's reference holds the library";
    EXPECT_EQ(WaitForDialog(kDialogTitle, false), nullptr) << "the thread pressed OK";
    bool unloaded = false;
    for (int i = 0; i < 100 && !unloaded; ++i) {
        unloaded = GetModuleHandleW(L"KelIEBase.dll") == nullptr;
        if (!unloaded) Sleep(100);
    }
    EXPECT_TRUE(unloaded) << "the library goes with the thread's reference";
}

// A window class of this process whose windows do nothing.
void RegisterPlainClass(const wchar_t* name) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

HWND Create(const wchar_t* cls, const wchar_t* title, DWORD style, HWND parent) {
    return CreateWindowExW(0, cls, title, style, 0, 0, 100, 30, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

TEST_F(DialogsInProcess, ALookAlikeLogonBoxOfAnotherProgramGetsNoPassword) {
    Open("/kelie/decoy", "");
    wchar_t title[260] = {};
    GetWindowTextW(frame, title, 260);
    ASSERT_NE(title[0], L'\0');
    for (const wchar_t* cls : {L"CorvDecoyOwner", L"DirectUIHWND", L"CtrlNotifySink"}) RegisterPlainClass(cls);
    // Owner titled like the frame, right after the box in z-order, as the newer layout has it.
    HWND owner = Create(L"CorvDecoyOwner", title, WS_POPUP, nullptr);
    HWND box = Create(L"#32770", L"Connect to carrier", WS_POPUP | WS_VISIBLE, owner);
    HWND directUI = Create(L"DirectUIHWND", L"", WS_CHILD | WS_VISIBLE, box);
    HWND userSink = Create(L"CtrlNotifySink", L"", WS_CHILD | WS_VISIBLE, directUI);
    HWND passwordSink = Create(L"CtrlNotifySink", L"", WS_CHILD | WS_VISIBLE, directUI);
    HWND user = Create(L"Edit", L"", WS_CHILD | WS_VISIBLE, userSink);
    HWND password = Create(L"Edit", L"", WS_CHILD | WS_VISIBLE, passwordSink);
    ASSERT_TRUE(owner && box && user && password);
    ASSERT_EQ(GetWindow(box, GW_HWNDNEXT), owner);

    long status = 0;
    EXPECT_EQ(emulator->DoBasicAuthorizationPopup(400, CComBSTR(), CComBSTR(L"amy"), CComBSTR(L"secret"), &status), S_OK);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(GetWindowTextLengthW(user), 0);
    EXPECT_EQ(GetWindowTextLengthW(password), 0);
    DestroyWindow(box);
    DestroyWindow(owner);
}

}  // namespace
