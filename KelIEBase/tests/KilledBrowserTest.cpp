// A browser whose process ends while the automation object waits for it: the navigation and the
// wait end by their time with an empty page, and the object stays usable for its lookups; once it
// has ended, navigations fail and the form methods find no document.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <exdisp.h>

#include <thread>

#include "ComApartment.h"
#include "KelIEBase.h"
#include "ServiceStubClient.h"

namespace {

// Ends the browser's process after delayMs, from a thread of its own.
class DelayedKill {
public:
    DelayedKill(INetIEEmulator* emulator, DWORD delayMs) {
        CComPtr<IUnknown> unknown;
        emulator->ObtainBrowserObject(&unknown);
        CComQIPtr<IWebBrowser2> proxy(unknown);
        SHANDLE_PTR hwnd = 0;
        if (proxy) proxy->get_HWND(&hwnd);
        DWORD pid = 0;
        GetWindowThreadProcessId(reinterpret_cast<HWND>(hwnd), &pid);
        process_ = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        EXPECT_NE(process_, nullptr);
        thread_ = std::thread([this, delayMs] {
            Sleep(delayMs);
            if (process_) TerminateProcess(process_, 9);
        });
    }
    ~DelayedKill() {
        thread_.join();
        if (process_) {
            WaitForSingleObject(process_, 30000);
            CloseHandle(process_);
        }
    }

private:
    HANDLE process_ = nullptr;
    std::thread thread_;
};

class KilledBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        corvtest::StubAnswer silent;
        silent.delayMs = 20000;
        silent.body = "late";
        ASSERT_TRUE(stub.SetAnswer("/kelie/silent", silent));
        ASSERT_EQ(emulator.CoCreateInstance(L"KelIEBase.NetIEEmulator"), S_OK);
        ASSERT_EQ(emulator->CreateBrowser(VARIANT_FALSE), S_OK);
    }

    corvtest::Apartment apartment;
    corvtest::ServiceStubClient stub;
    CComPtr<INetIEEmulator> emulator;
};

TEST_F(KilledBrowser, DuringANavigation) {
    CComBSTR url((stub.HttpUrl() + "/kelie/silent").c_str());
    CComBSTR page;
    {
        DelayedKill kill(emulator, 1000);
        emulator->HTTPGet(url, 4000, &page);
    }
    EXPECT_EQ(page.Length(), 0u);
    long idle = 0;
    EXPECT_EQ(emulator->BrowserIdle(&idle), S_OK);
    CComPtr<IUnknown> doc;
    EXPECT_TRUE(FAILED(emulator->GetDocByTitle(nullptr, CComVariant(), &doc))) << "no document of a dead browser";
    EXPECT_EQ(doc, nullptr);
}

TEST_F(KilledBrowser, DuringAWait) {
    CComBSTR url((stub.HttpUrl() + "/kelie/silent").c_str());
    CComBSTR page;
    emulator->HTTPGet(url, 0, &page);
    {
        DelayedKill kill(emulator, 1000);
        page.Empty();
        EXPECT_EQ(emulator->WaitForBrowser(CComVariant(), 4000, &page), S_OK);
    }
    EXPECT_EQ(page.Length(), 0u);
    CComBSTR after;
    EXPECT_EQ(emulator->WaitForBrowser(CComVariant(), 0, &after), S_OK);
    EXPECT_EQ(after.Length(), 0u);
}

TEST_F(KilledBrowser, AfterItsEnd) {
    // A playback script that goes on with a dead browser: its navigations fail, so the script
    // ends with an error, and its form calls find no document.
    corvtest::StubAnswer form;
    form.body = "<html><body><form name=\"login\" method=\"post\" action=\"/kelie/posted\"><input name=\"user\">"
                "<input type=\"submit\" name=\"go\"></form></body></html>";
    ASSERT_TRUE(stub.SetAnswer("/kelie/form", form));
    CComBSTR url((stub.HttpUrl() + "/kelie/form").c_str());
    CComBSTR page;
    ASSERT_EQ(emulator->HTTPGet(url, 10000, &page), S_OK);
    ASSERT_NE(page.Length(), 0u);
    { DelayedKill kill(emulator, 0); }

    page.Empty();
    EXPECT_TRUE(FAILED(emulator->HTTPGet(url, 500, &page)));
    EXPECT_EQ(page.Length(), 0u);
    page.Empty();
    EXPECT_TRUE(FAILED(emulator->HTTPPost(url, CComBSTR(L"user=a"), 500, &page)));
    EXPECT_EQ(page.Length(), 0u);
    long status = 0;
    EXPECT_EQ(emulator->FormFill(CComVariant(), CComBSTR(L"user=a"), &status), S_OK);
    EXPECT_EQ(status, -1);
    status = 0;
    EXPECT_EQ(emulator->ClickFormElementByAttribute(CComVariant(), CComBSTR(L"login"), CComBSTR(L"input"),
                                                    CComBSTR(L"name"), CComBSTR(L"go"), &status),
              S_OK);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(stub.Count("/kelie/posted"), 0);
}

}  // namespace
