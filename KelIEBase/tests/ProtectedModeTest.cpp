// The automation object hosted in a process that imports ieframe.dll from beside itself, so that
// it launches Internet Explorer through IELaunchURL and asks that library which URLs and which
// process run in Protected Mode: the launch at a URL, the new-process launch at the blank page,
// and the relaunch of a protected browser by a navigation to a URL outside Protected Mode.
#include <gtest/gtest.h>

#include <exdisp.h>

#include <string>

#include <atlbase.h>

#include "ComApartment.h"
#include "NetIEEmulator.h"
#include "ServiceStubClient.h"

#ifndef IEXPLORE_PATH
#error IEXPLORE_PATH (the path of the browser stand-in) comes from the build
#endif

extern "C" HRESULT WINAPI IEIsProtectedModeProcess(BOOL* pbResult);  // imported from the library beside us

namespace {

// Sets an environment variable of this process for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(m_name, nullptr); }

private:
    const char* m_name;
};

std::string WindowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path[0] == '\\' ? "Z:" + path : path;
}

const char kPage[] = "<html><head><title>Kelie protected</title></head><body>protected page</body></html>";

class ProtectedMode : public ::testing::Test {
protected:
    void SetUp() override {
        _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr);
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Clear());
        corvtest::StubAnswer page;
        page.headers.push_back("Content-Type: text/html");
        page.body = kPage;
        ASSERT_TRUE(stub.SetAnswer("/kelie/protected/*", page));
        ASSERT_TRUE(stub.SetAnswer("/kelie/open/*", page));
        ASSERT_EQ(ATL::CComObject<CNetIEEmulator>::CreateInstance(&object), S_OK);
        emulator = object;
        ASSERT_EQ(emulator->CloseIEOnLaunch(VARIANT_TRUE), S_OK);
    }
    void TearDown() override {
        // Quits the browser it holds.
        emulator.Release();
        _AtlModule.DllMain(DLL_PROCESS_DETACH, nullptr);
    }

    std::string Url(const std::string& path) const { return stub.HttpUrl() + path; }

    // The attached browser, its process and the URL it shows.
    DWORD BrowserProcess() {
        ATL::CComPtr<IUnknown> unknown;
        EXPECT_EQ(emulator->ObtainBrowserObject(&unknown), S_OK);
        ATL::CComQIPtr<IWebBrowser2> browser(unknown);
        SHANDLE_PTR hwnd = 0;
        if (!browser || FAILED(browser->get_HWND(&hwnd))) return 0;
        DWORD pid = 0;
        GetWindowThreadProcessId(reinterpret_cast<HWND>(hwnd), &pid);
        return pid;
    }
    std::wstring BrowserURL() {
        ATL::CComPtr<IUnknown> unknown;
        EXPECT_EQ(emulator->ObtainBrowserObject(&unknown), S_OK);
        ATL::CComQIPtr<IWebBrowser2> browser(unknown);
        ATL::CComBSTR url;
        if (browser) browser->get_LocationURL(&url);
        return url ? std::wstring(url) : std::wstring();
    }

    corvtest::Apartment apartment;
    corvtest::ServiceStubClient stub;
    ScopedVariable launch{"CORV_IEFRAME_LAUNCH", WindowsPath(IEXPLORE_PATH)};
    ScopedVariable open{"CORV_IEFRAME_OPEN_PREFIXES", stub.HttpUrl() + "/kelie/open/"};
    ATL::CComObject<CNetIEEmulator>* object = nullptr;
    ATL::CComPtr<INetIEEmulator> emulator;
};

TEST_F(ProtectedMode, ThisProcessAndEachUrlAnswerAsTheLibraryBesideSays) {
    BOOL direct = FALSE;
    ScopedVariable process("CORV_IEFRAME_PROTECTED", "yes");
    ASSERT_EQ(IEIsProtectedModeProcess(&direct), S_OK);
    ASSERT_TRUE(direct) << "ieframe.dll beside the program is not the one loaded";
    const struct {
        std::string url;
        VARIANT_BOOL expected;
    } cases[] = {{"", VARIANT_TRUE},
                 {Url("/kelie/protected/a"), VARIANT_TRUE},
                 {Url("/kelie/open/a"), VARIANT_FALSE},
                 {"about:blank", VARIANT_FALSE}};
    for (const auto& c : cases) {
        VARIANT_BOOL result = 2;
        ATL::CComBSTR url(c.url.c_str());
        EXPECT_EQ(emulator->IsURLProtectedMode(url, &result), S_OK) << c.url;
        EXPECT_EQ(result, c.expected) << c.url;
    }
    ScopedVariable notProtected("CORV_IEFRAME_PROTECTED", "no");
    VARIANT_BOOL result = 2;
    EXPECT_EQ(emulator->IsURLProtectedMode(nullptr, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(emulator->IsURLProtectedMode(nullptr, nullptr), E_POINTER);
}

TEST_F(ProtectedMode, LaunchAtAUrlAttachesTheLaunchedBrowser) {
    const std::string url = Url("/kelie/protected/launch");
    ASSERT_EQ(emulator->CreateBrowserAtURL(ATL::CComBSTR(url.c_str())), S_OK);
    const DWORD pid = BrowserProcess();
    EXPECT_NE(pid, 0u);
    EXPECT_NE(pid, GetCurrentProcessId());
    EXPECT_EQ(stub.WaitForCount("/kelie/protected/launch", 1, 30000), 1);
    EXPECT_EQ(BrowserURL(), std::wstring(url.begin(), url.end()));
    VARIANT_BOOL visible = VARIANT_TRUE;
    EXPECT_EQ(emulator->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, VARIANT_FALSE) << "the launched browser is hidden";
    EXPECT_EQ(emulator->CreateBrowserAtURL(ATL::CComBSTR(url.c_str())), E_UNEXPECTED);
    EXPECT_EQ(BrowserProcess(), pid);
}

TEST_F(ProtectedMode, AFailedLaunchAtAUrlLeavesTheObjectDetached) {
    ScopedVariable failing("CORV_IEFRAME_LAUNCH", "0x80004005");
    EXPECT_EQ(emulator->CreateBrowserAtURL(ATL::CComBSTR(Url("/kelie/protected/none").c_str())), E_OUTOFMEMORY);
    ATL::CComBSTR page;
    EXPECT_EQ(emulator->HTTPGet(ATL::CComBSTR(Url("/kelie/protected/none").c_str()), 0, &page), E_UNEXPECTED);
    EXPECT_EQ(stub.Count("/kelie/protected/none"), 0);
}

// A browser launched in Protected Mode (through IELaunchURL at the blank page) stays for protected
// URLs, and is replaced by one launched at the URL for the others; a GET and a POST reach the
// service once more after the relaunch, the POST with its body and its Content-Type.
TEST_F(ProtectedMode, ANavigationOutsideProtectedModeRelaunchesTheBrowser) {
    const struct {
        const char* path;
        const char* postargs;  // nullptr: GET
        const char* body;      // as the service receives it
        bool relaunch;
    } cases[] = {{"/kelie/protected/get", nullptr, nullptr, false},
                 {"/kelie/open/get", nullptr, nullptr, true},
                 {"/kelie/open/post", "a=1 2\nb=x&y", "a=1+2&b=x%26y", true},
                 {"/kelie/protected/post", "c=3", "c=3", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(ATL::CComObject<CNetIEEmulator>::CreateInstance(&object), S_OK);
        emulator = object;
        ASSERT_EQ(emulator->CloseIEOnLaunch(VARIANT_TRUE), S_OK);
        ASSERT_EQ(emulator->CreateBrowser(VARIANT_TRUE), S_OK);
        const DWORD first = BrowserProcess();
        ASSERT_NE(first, 0u);
        ASSERT_NE(first, GetCurrentProcessId());
        ATL::CHandle firstProcess(OpenProcess(SYNCHRONIZE, FALSE, first));
        EXPECT_NE(static_cast<HANDLE>(firstProcess), nullptr);

        const std::string url = Url(c.path);
        ATL::CComBSTR page;
        if (c.postargs) {
            EXPECT_EQ(emulator->HTTPPost(ATL::CComBSTR(url.c_str()), ATL::CComBSTR(c.postargs), 30000, &page), S_OK);
        } else {
            EXPECT_EQ(emulator->HTTPGet(ATL::CComBSTR(url.c_str()), 30000, &page), S_OK);
        }
        // The page comes back as its bytes in the string.
        const std::string bytes(reinterpret_cast<const char*>(page.m_str), page.ByteLength());
        EXPECT_NE(bytes.find("protected page"), std::string::npos);
        const DWORD now = BrowserProcess();
        if (c.relaunch) {
            EXPECT_NE(now, first);
            if (firstProcess) {
                EXPECT_EQ(WaitForSingleObject(firstProcess, 30000), WAIT_OBJECT_0) << "the old browser quits";
            }
            // Launched at the URL, then navigated to it once more.
            EXPECT_EQ(stub.Count(c.path, "GET"), c.postargs ? 1 : 2);
        } else {
            EXPECT_EQ(now, first);
            EXPECT_EQ(stub.Count(c.path, "GET"), c.postargs ? 0 : 1);
        }
        EXPECT_EQ(stub.Count(c.path, "POST"), c.postargs ? 1 : 0);
        if (c.postargs) {
            std::string body, type;
            EXPECT_TRUE(stub.LastRequest(c.path, "body", &body));
            EXPECT_TRUE(stub.LastRequest(c.path, "header:Content-Type", &type));
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(type, "application/x-www-form-urlencoded");
        }
        emulator.Release();
    }
}

// A relaunch that cannot start a browser ends the POST with its failure: nothing is sent and the
// object stays without a browser. (The first browser is gone beforehand, so that its window cannot
// answer the lookup after the failed launch.)
TEST_F(ProtectedMode, AFailedRelaunchSendsNothing) {
    ASSERT_EQ(emulator->CloseIEOnLaunch(VARIANT_FALSE), S_OK);
    ASSERT_EQ(emulator->CreateBrowser(VARIANT_TRUE), S_OK);
    ATL::CHandle first(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, BrowserProcess()));
    ASSERT_NE(static_cast<HANDLE>(first), nullptr);
    ASSERT_TRUE(TerminateProcess(first, 9));
    ASSERT_EQ(WaitForSingleObject(first, 30000), WAIT_OBJECT_0);
    ScopedVariable failing("CORV_IEFRAME_LAUNCH", "0x80004005");
    const std::string url = Url("/kelie/open/failed");
    ATL::CComBSTR page;
    EXPECT_EQ(emulator->HTTPPost(ATL::CComBSTR(url.c_str()), ATL::CComBSTR(L"a=1"), 5000, &page), E_OUTOFMEMORY);
    EXPECT_EQ(page.m_str, nullptr);
    EXPECT_EQ(stub.Count("/kelie/open/failed"), 0);
    ATL::CComBSTR again;
    EXPECT_EQ(emulator->HTTPGet(ATL::CComBSTR(url.c_str()), 0, &again), E_UNEXPECTED);
    EXPECT_EQ(stub.Count("/kelie/open/failed"), 0);
}

}  // namespace
