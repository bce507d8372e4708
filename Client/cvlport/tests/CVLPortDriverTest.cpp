// CVLPort.exe driven from outside, as a person and as another program: its window after start,
// the toolbar's buttons, the browser object that "WM_HTML_GETOBJECT" hands out (over the
// universal marshaller), pages of the service stand-in with their boxes and window requests, and
// the messages that another process must not be able to use.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CVLPortWindow.h"
#include "ComApartment.h"
#include "ServiceStubClient.h"

using cvlporttest::CVLPortWindow;
using cvlporttest::Eventually;

namespace {

std::string Narrow(BSTR text) {
    if (!text) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), &out[0], n, nullptr, nullptr);
    return out;
}

std::string BrowserLog(IWebBrowser2* browser) {
    CComVariant log;
    if (FAILED(browser->GetProperty(CComBSTR(L"webstub.log"), &log)) || log.vt != VT_BSTR) return std::string();
    return Narrow(log.bstrVal);
}

std::string LastLogLine(IWebBrowser2* browser) {
    std::string log = BrowserLog(browser);
    if (!log.empty() && log.back() == '\n') log.pop_back();
    return log.substr(log.rfind('\n') == std::string::npos ? 0 : log.rfind('\n') + 1);
}

class CVLPortDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
        ASSERT_TRUE(shell.started());
        ASSERT_NE(nullptr, shell.WaitForFrame()) << "no CorvPPFrame window showing about:blank";
        ASSERT_EQ(S_OK, shell.GetBrowser(&browser));
    }
    void TearDown() override {
        browser.Release();
        if (shell.frame()) PostMessageA(shell.frame(), WM_CLOSE, 0, 0);
        shell.process().Wait(20000);
    }
    // Serves a page and has the browser open it through Navigate2; waits for its address.
    void Open(const std::string& path, const std::string& body) {
        corvtest::StubAnswer page;
        page.body = body;
        ASSERT_TRUE(stub.SetAnswer(path, page));
        const std::string url = stub.HttpsUrl() + path;
        CComVariant address(url.c_str());
        ASSERT_EQ(S_OK, cvlporttest::NavigateTo(browser, &address));
        ASSERT_TRUE(Eventually([&] { return shell.Address() == url; })) << shell.Address();
    }

    corvtest::Apartment apartment;
    corvtest::ServiceStubClient stub;
    CVLPortWindow shell;
    CComPtr<IWebBrowser2> browser;
};

TEST_F(CVLPortDriverTest, StartsAtAboutBlankWithBackAndForwardDisabled) {
    EXPECT_EQ("about:blank - Corvanelink Velora", cvlporttest::WindowText(shell.frame()));
    EXPECT_NE(nullptr, GetMenu(shell.frame()));
    EXPECT_TRUE(Eventually([&] { return !shell.ButtonEnabled(32000) && !shell.ButtonEnabled(32001); }));
    EXPECT_TRUE(shell.ButtonEnabled(32002));
    SHANDLE_PTR hwnd = 0;
    ASSERT_EQ(S_OK, browser->get_HWND(&hwnd));
    EXPECT_EQ(reinterpret_cast<SHANDLE_PTR>(shell.frame()), hwnd);
    CComBSTR name;
    ASSERT_EQ(S_OK, browser->get_Name(&name));
    EXPECT_EQ("Corvanelink Velora", Narrow(name));
    CComVariant none;
    EXPECT_EQ(E_FAIL, browser->ShowBrowserBar(&none, &none, &none));
}

TEST_F(CVLPortDriverTest, BackAndForwardFollowTheHistoryAndTheToolbarClicks) {
    Open("/cvlport/first", "<title>First</title>");
    EXPECT_EQ("First - Corvanelink Velora", cvlporttest::WindowText(shell.frame()));
    EXPECT_TRUE(Eventually([&] { return shell.ButtonEnabled(32000) && !shell.ButtonEnabled(32001); }));
    ASSERT_TRUE(shell.ClickButton(32000));
    EXPECT_TRUE(Eventually([&] { return shell.Address() == "about:blank"; }));
    EXPECT_TRUE(Eventually([&] { return !shell.ButtonEnabled(32000) && shell.ButtonEnabled(32001); }));
    ASSERT_TRUE(shell.ClickButton(32001));
    EXPECT_TRUE(Eventually([&] { return shell.Address() == stub.HttpsUrl() + "/cvlport/first"; }));
    EXPECT_EQ(2, stub.Count("/cvlport/first"));
}

// Navigate's VARIANT forms, as a script or program passes them: what reaches the server and the
// browser control.
TEST_F(CVLPortDriverTest, NavigateArgumentForms) {
    corvtest::StubAnswer page;
    page.body = "<title>Form</title>";
    ASSERT_TRUE(stub.SetAnswer("/cvlport/form", page));
    const std::string url = stub.HttpsUrl() + "/cvlport/form";

    auto bytes = [](const char* text, VARTYPE type, ULONG count) {
        CComVariant v;
        SAFEARRAY* array = SafeArrayCreateVector(type, 0, count);
        if (array && count) memcpy(array->pvData, text, count * (type == VT_UI1 ? 1 : 4));
        v.vt = VT_ARRAY | type;
        v.parray = array;
        return v;
    };
    CComVariant none, error, i2, i2Negative, flagsText(L"2"), byteText, nullArray;
    error.vt = VT_ERROR;
    error.scode = DISP_E_PARAMNOTFOUND;
    i2.vt = VT_I2;
    i2.iVal = 2;
    i2Negative.vt = VT_I2;
    i2Negative.iVal = -1;
    byteText.vt = VT_BSTR;
    byteText.bstrVal = SysAllocStringByteLen("k=v&", 4);
    nullArray.vt = VT_ARRAY | VT_UI1;
    nullArray.parray = nullptr;
    CComVariant headers(L"X-Corv-Case: 1\r\n");

    struct Case {
        const char* name;
        VARIANT* flags;
        VARIANT* target;
        VARIANT* post;
        VARIANT* headers;
        std::string method;
        std::string body;
        std::string logged;  // Flags, Target, Headers and PostLength as the control logs them
    };
    CComVariant array = bytes("a=1&b=2", VT_UI1, 7), ints = bytes("\1\0\0\0", VT_I4, 1), empty = bytes("", VT_UI1, 0);
    const std::vector<Case> cases = {
        {"plain", &none, &none, &none, &none, "GET", "", "Flags=0 Target= Headers= PostLength=0"},
        {"omitted", &error, &error, &error, &error, "GET", "", "Flags=0 Target= Headers= PostLength=0"},
        {"byte array", &i2, &none, &array, &headers, "POST", "a=1&b=2",
         "Flags=2 Target= Headers=X-Corv-Case: 1\\r\\n PostLength=7"},
        {"byte string", &i2Negative, &none, &byteText, &none, "POST", "k=v&", "Flags=-1 Target= Headers= PostLength=4"},
        {"text flags, int array", &flagsText, &none, &ints, &none, "GET", "", "Flags=0 Target= Headers= PostLength=0"},
        {"empty array", &none, &none, &empty, &none, "GET", "", "Flags=0 Target= Headers= PostLength=0"},
        {"null array", &none, &none, &nullArray, &none, "GET", "", "Flags=0 Target= Headers= PostLength=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = stub.Count("/cvlport/form");
        ASSERT_EQ(S_OK, browser->Navigate(CComBSTR(url.c_str()), c.flags, c.target, c.post, c.headers));
        EXPECT_EQ("Navigate URL=" + url + " " + c.logged, LastLogLine(browser));
        ASSERT_EQ(before + 1, stub.WaitForCount("/cvlport/form", before + 1, 20000));
        std::string method, body;
        stub.LastRequest("/cvlport/form", "method", &method);
        stub.LastRequest("/cvlport/form", "body", &body);
        EXPECT_EQ(c.method, method);
        EXPECT_EQ(c.body, body);
    }

    // A URL passed by reference (VBScript) and a VT_NULL one (which names no page).
    CComVariant target(url.c_str());
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_VARIANT | VT_BYREF;
    byRef.pvarVal = &target;
    ASSERT_EQ(S_OK, cvlporttest::NavigateTo(browser, &byRef));
    EXPECT_EQ("Navigate URL=" + url + " Flags=0 Target= Headers= PostLength=0", LastLogLine(browser));
    CComVariant nullUrl;
    nullUrl.vt = VT_NULL;
    ASSERT_EQ(S_OK, cvlporttest::NavigateTo(browser, &nullUrl));
    EXPECT_EQ("Navigate URL= Flags=0 Target= Headers= PostLength=0", LastLogLine(browser));
}

TEST_F(CVLPortDriverTest, Refresh2LevelForms) {
    CComVariant normal, error, text(L"3"), bad(L"high"), byRefTarget(1L);
    error.vt = VT_ERROR;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_VARIANT | VT_BYREF;
    byRef.pvarVal = &byRefTarget;
    struct Case {
        VARIANT* level;
        HRESULT hr;
        const char* logged;  // the control's last line afterwards
    } cases[] = {
        {&normal, S_OK, "Refresh2 Level=0"}, {&error, S_OK, "Refresh2 Level=0"}, {&text, S_OK, "Refresh2 Level=3"},
        {&byRef, S_OK, "Refresh2 Level=1"},  {&bad, E_INVALIDARG, "Refresh2 Level=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hr, browser->Refresh2(c.level));
        EXPECT_EQ(c.logged, LastLogLine(browser));
    }
}

// A page's boxes carry the program's title; its window requests move and size the frame, and a
// width below what a user could drag is raised to it.
TEST_F(CVLPortDriverTest, PageBoxesAndWindowRequests) {
    corvtest::StubAnswer page;
    page.body = "<title>Boxes</title>\n<!--webstub left 40-->\n<!--webstub top 30-->\n<!--webstub width -5-->\n"
                "<!--webstub height 420-->\n<!--webstub confirm Leave this page?-->\n";
    ASSERT_TRUE(stub.SetAnswer("/cvlport/boxes", page));
    CComVariant address((stub.HttpsUrl() + "/cvlport/boxes").c_str());
    ASSERT_EQ(S_OK, cvlporttest::NavigateTo(browser, &address));
    HWND box = nullptr;
    ASSERT_TRUE(Eventually([&] { return (box = cvlporttest::FindTopLevel(shell.pid(), "#32770", "Corvanelink Velora")); }));
    HWND text = GetDlgItem(box, 0xFFFF);
    EXPECT_EQ("Leave this page?", cvlporttest::WindowText(text));
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(Eventually([&] { return LastLogLine(browser) == "Box confirm answer=2"; })) << BrowserLog(browser);
    RECT rc = {};
    GetWindowRect(shell.frame(), &rc);
    EXPECT_EQ(40, rc.left);
    EXPECT_EQ(30, rc.top);
    EXPECT_EQ(GetSystemMetrics(SM_CXMINTRACK), rc.right - rc.left);
    EXPECT_EQ(420, rc.bottom - rc.top);
}

// A very long title and a 10 KB alert; the registered message with odd arguments still answers.
TEST_F(CVLPortDriverTest, LongPageTextsAndOddArguments) {
    const std::string title(5000, 'T');
    corvtest::StubAnswer page;
    page.body = "<title>" + title + "</title>\n<!--webstub alert " + std::string(10240, 'a') + "-->\n";
    ASSERT_TRUE(stub.SetAnswer("/cvlport/long", page));
    CComVariant address((stub.HttpsUrl() + "/cvlport/long").c_str());
    ASSERT_EQ(S_OK, cvlporttest::NavigateTo(browser, &address));
    HWND box = nullptr;
    ASSERT_TRUE(Eventually([&] { return (box = cvlporttest::FindTopLevel(shell.pid(), "#32770", "Corvanelink Velora")); }));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Eventually([&] { return LastLogLine(browser) == "Box alert answer=1"; })) << LastLogLine(browser);
    EXPECT_EQ(title + " - Corvanelink Velora", cvlporttest::WindowText(shell.frame()));

    DWORD_PTR result = 0;
    const UINT message = RegisterWindowMessageA("WM_HTML_GETOBJECT");
    ASSERT_NE(0, SendMessageTimeoutA(shell.frame(), message, static_cast<WPARAM>(-1), -1, SMTO_BLOCK, 20000, &result));
    CComPtr<IUnknown> again;
    ASSERT_EQ(S_OK, ObjectFromLresult(result, IID_IUnknown, 0, reinterpret_cast<void**>(&again)));
    CComQIPtr<IWebBrowser2> second(again);
    ASSERT_TRUE(second);
    SHANDLE_PTR hwnd = 0;
    EXPECT_EQ(S_OK, second->get_HWND(&hwnd));
    EXPECT_EQ(reinterpret_cast<SHANDLE_PTR>(shell.frame()), hwnd);
}

// The frame's WM_APP messages carry a pointer and a state for the frame's own view: sent or
// posted from another process they are ignored, and the window lives on unchanged.
TEST_F(CVLPortDriverTest, AppMessagesFromAnotherProcessAreIgnored) {
    HWND bar = shell.StatusBar();
    LRESULT unsecure = 0, icon = 0;
    ASSERT_TRUE(Eventually([&] { return (unsecure = SendMessageA(bar, SB_GETICON, 1, 0)) != 0; }));
    Open("/cvlport/secure", "<title>Secure</title>");
    ASSERT_TRUE(Eventually([&] { return (icon = SendMessageA(bar, SB_GETICON, 1, 0)) != unsecure; }));
    const std::string address = shell.Address();
    DWORD_PTR result = 99;
    EXPECT_NE(0, SendMessageTimeoutA(shell.frame(), WM_APP + 1, 0, 1, SMTO_BLOCK, 10000, &result));
    EXPECT_EQ(0u, result);
    PostMessageA(shell.frame(), WM_APP + 1, 0, 1);
    SendMessageTimeoutA(shell.frame(), WM_APP, 0, 0, SMTO_BLOCK, 10000, &result);
    PostMessageA(shell.frame(), WM_APP, 0, 0);
    EXPECT_NE(0, SendMessageTimeoutA(shell.frame(), WM_APP + 2, 0, 0, SMTO_BLOCK, 10000, &result));
    EXPECT_EQ(0u, result);
    cvlporttest::Settle(shell.frame());
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(shell.process().handle(), 0));
    EXPECT_EQ(address, shell.Address());
    Sleep(300);  // idle time, when the pane's icon is brought up to date
    cvlporttest::Settle(shell.frame());
    EXPECT_EQ(icon, SendMessageA(bar, SB_GETICON, 1, 0));
}

// The security pane's icon for each state a page reports: a state the program does not know shows
// as unsecure, never as secured.
TEST_F(CVLPortDriverTest, SecurityPaneIconPerState) {
    HWND bar = shell.StatusBar();
    LRESULT unsecure = 0;
    ASSERT_TRUE(Eventually([&] { return (unsecure = SendMessageA(bar, SB_GETICON, 1, 0)) != 0; }));
    LRESULT secure = 0, fortezza = 0;
    struct Case {
        const char* state;
        LRESULT* icon;  // null: a new icon, remembered in `into`
        LRESULT* into;
    } cases[] = {
        {"6", nullptr, &secure}, {"1", &unsecure, nullptr},   {"2", &secure, nullptr},
        {"5", nullptr, &fortezza}, {"7", &unsecure, nullptr}, {"3", &secure, nullptr},
        {"-1", &unsecure, nullptr}, {"4", &secure, nullptr},  {"0x7FFFFFFF", &unsecure, nullptr},
        {"0", &unsecure, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each page first reports 6 (or 0 before a 6), so that every case changes the icon.
        const std::string before = std::string(c.icon == &secure ? "0" : "6");
        Open("/cvlport/state" + std::to_string(n++),
             "<title>S</title>\n<!--webstub secure " + before + "-->\n<!--webstub secure " + c.state + "-->\n");
        if (c.icon) {
            EXPECT_TRUE(Eventually([&] { return SendMessageA(bar, SB_GETICON, 1, 0) == *c.icon; }));
        } else {
            ASSERT_TRUE(Eventually([&] {
                const LRESULT now = SendMessageA(bar, SB_GETICON, 1, 0);
                return now != unsecure && now != secure && (*c.into = now) != 0;
            }));
        }
    }
    EXPECT_NE(fortezza, secure);
}

// A page that hides the menu bar twice and shows it again: the menu and the rebar go once and
// come back the same; a toolbar request for a visible toolbar leaves it visible.
TEST_F(CVLPortDriverTest, MenuBarAndToolBarRequests) {
    HMENU menu = GetMenu(shell.frame());
    ASSERT_NE(nullptr, menu);
    Open("/cvlport/nomenu", "<title>M</title>\n<!--webstub menubar 0-->\n<!--webstub menubar 0-->\n");
    EXPECT_TRUE(Eventually([&] { return GetMenu(shell.frame()) == nullptr && !IsWindowVisible(shell.ReBar()); }));
    Open("/cvlport/menu", "<title>M</title>\n<!--webstub menubar 1-->\n<!--webstub toolbar 1-->\n");
    EXPECT_TRUE(Eventually([&] { return GetMenu(shell.frame()) == menu && IsWindowVisible(shell.ReBar()); }));
    EXPECT_TRUE(IsWindowVisible(shell.ToolBar()));
}

TEST_F(CVLPortDriverTest, StatusTextAndOutValuesAndQuit) {
    Open("/cvlport/status", "<title>Status</title>\n<!--webstub status Quotes loaded-->\n");
    EXPECT_TRUE(Eventually([&] { return shell.StatusText() == "Quotes loaded"; })) << shell.StatusText();
    CComBSTR text;
    ASSERT_EQ(S_OK, browser->get_StatusText(&text));
    EXPECT_EQ("Quotes loaded", Narrow(text));
    ASSERT_EQ(S_OK, browser->put_StatusText(CComBSTR(L"From outside")));
    EXPECT_EQ("From outside", shell.StatusText());

    ASSERT_EQ(S_OK, browser->Quit());
    EXPECT_EQ(0, shell.process().Wait(20000));
    // The object's process is gone: COM reports it at once instead of hanging.
    CComBSTR after;
    EXPECT_TRUE(FAILED(browser->get_LocationURL(&after)));
}

}  // namespace
