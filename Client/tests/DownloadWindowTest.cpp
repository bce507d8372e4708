// The download window of slow downloads, with its template and text taken from CorvCli.dll as
// the client library shows it: it appears after the time-out (lowered here by the per-user test
// setting), Retry starts the download again, Cancel ends it, and a download that finishes closes
// it. The test drives the window from a thread of its own by posting the buttons' commands.
#include "HttpHelpers.h"

#include <atlbase.h>

#include <commctrl.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "DownloadDialogIds.h"
#include "RegistrySandbox.h"
#include "ServiceStubClient.h"
#include "TestFolder.h"

namespace {

using corvtest::ScratchFolder;
using corvtest::ServiceStubClient;
using corvtest::StubAnswer;

const bool g_log = corvtest::LogBesideProgram();

// The dialog template and its text come from CorvCli.dll, not from this program.
const HINSTANCE g_corvCli = [] {
    HINSTANCE h = LoadLibraryA("CorvCli.dll");
    if (h) _AtlBaseModule.SetResourceInstance(h);
    return h;
}();

const char kCaption[] = "Corvanelink Download";

HWND FindDownloadWindow() { return FindWindowA("#32770", kCaption); }

// The download window once it is shown; null after timeoutMs.
HWND WaitForShownWindow(DWORD timeoutMs, HWND hOld = nullptr) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20)) {
        HWND h = FindDownloadWindow();
        if (h && h != hOld && IsWindowVisible(h)) return h;
    }
    return nullptr;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitUntilGone(HWND h, DWORD timeoutMs) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20))
        if (!IsWindow(h)) return true;
    return false;
}

void Click(HWND h, int id) {
    PostMessageA(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, id)));
}

std::string ItemText(HWND h, int id) {
    char text[512] = {};
    GetDlgItemTextA(h, id, text, sizeof text);
    return text;
}

class DownloadWindow : public corvtest::ConfigTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ASSERT_NE(g_corvCli, nullptr) << "CorvCli.dll did not load: " << GetLastError();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
        ASSERT_EQ(FindDownloadWindow(), nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(FindDownloadWindow(), nullptr) << "the window outlived its download";
        CoUninitialize();
    }
    std::string Url(const std::string& path) const { return (GetParam() ? stub.HttpsUrl() : stub.HttpUrl()) + path; }
    // A body sent in chunks of 1,000 bytes, one every pauseMs.
    void SlowAnswer(const std::string& path, size_t bytes, int pauseMs) const {
        StubAnswer answer;
        answer.body = std::string(bytes, 'd');
        answer.chunkSize = 1000;
        answer.chunkDelayMs = pauseMs;
        ASSERT_TRUE(stub.SetAnswer(path, answer));
    }
    void SetTimeout(DWORD ms) { user.SetDWORD(kDownloadTimeoutValue, ms); }

    ServiceStubClient stub;
    ScratchFolder scratch{"download-window"};
};

TEST_P(DownloadWindow, RetryAsksAgainAndCancelEndsWithEAbort) {
    SetTimeout(1000);
    const std::string path = "/Corvanelink/Client/Download/Slow.exe";
    SlowAnswer(path, 300000, 100);  // about 30 s

    std::string firstText, secondCaption;
    bool firstGone = false;
    HWND first = nullptr, second = nullptr;
    std::thread driver([&] {
        first = WaitForShownWindow(20000);
        if (!first) return;
        firstText = ItemText(first, IDC_DOWNLOAD_MESSAGE);
        Click(first, IDRETRY);
        firstGone = WaitUntilGone(first, 10000);
        second = WaitForShownWindow(20000, first);
        if (!second) return;
        char caption[64] = {};
        GetWindowTextA(second, caption, sizeof caption);
        secondCaption = caption;
        Click(second, IDCANCEL);
    });
    const DWORD start = GetTickCount();
    const HRESULT hr = InternetDownloadToFile(Url(path).c_str(), (scratch / "Slow.exe").c_str());
    const DWORD elapsed = GetTickCount() - start;
    driver.join();

    ASSERT_NE(first, nullptr) << "no window after the time-out";
    EXPECT_EQ(firstText, "The download from localhost is taking longer than expected.");
    EXPECT_TRUE(firstGone);
    ASSERT_NE(second, nullptr) << "Retry did not start a new attempt with its own window";
    EXPECT_EQ(secondCaption, kCaption);
    EXPECT_EQ(hr, E_ABORT);
    EXPECT_EQ(stub.Count(path), 2) << "Retry asks the server again; Cancel does not";
    EXPECT_LT(elapsed, 20000u);
}

TEST_P(DownloadWindow, ASlowDownloadThatFinishesClosesItsWindow) {
    SetTimeout(500);
    const std::string path = "/slow-but-finishing.bin";
    SlowAnswer(path, 20000, 100);  // about 2 s

    std::atomic<bool> done(false);
    HWND seen = nullptr;
    LRESULT rangeHigh = 0, position = 0;
    RECT window = {}, area = {};
    std::thread watcher([&] {
        seen = WaitForShownWindow(15000);
        if (!seen) return;
        GetWindowRect(seen, &window);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        // The highest values seen: a read while the window is being destroyed gives 0.
        while (!done && IsWindow(seen)) {
            HWND bar = GetDlgItem(seen, IDC_DOWNLOAD_PROGRESS);
            if (!bar) break;
            rangeHigh = std::max(rangeHigh, SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
            position = std::max(position, SendMessageA(bar, PBM_GETPOS, 0, 0));
            Sleep(50);
        }
    });
    const std::string file = scratch / "finished.bin";
    EXPECT_EQ(InternetDownloadToFile(Url(path).c_str(), file.c_str()), S_OK);
    done = true;
    watcher.join();

    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(ReadWholeFile(file).size(), 20000u);
    EXPECT_EQ(rangeHigh, 20000);
    EXPECT_GT(position, 0);
    // centred on the work area
    EXPECT_LE(std::abs((window.left + window.right) - (area.left + area.right)), 4);
    EXPECT_LE(std::abs((window.top + window.bottom) - (area.top + area.bottom)), 4);
    EXPECT_EQ(stub.Count(path), 1);
}

TEST_P(DownloadWindow, ADownloadWithinTheTimeOutShowsNoWindow) {
    SetTimeout(3000);
    const std::string path = "/quick.bin";
    SlowAnswer(path, 5000, 100);  // about half a second
    std::atomic<bool> done(false), seen(false);
    std::thread watcher([&] {
        while (!done) {
            if (FindDownloadWindow()) seen = true;
            Sleep(10);
        }
    });
    EXPECT_EQ(InternetDownloadToFile(Url(path).c_str(), (scratch / "quick.bin").c_str()), S_OK);
    done = true;
    watcher.join();
    EXPECT_FALSE(seen);
}

INSTANTIATE_TEST_SUITE_P(Schemes, DownloadWindow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Https" : "Http"; });

TEST(DownloadWindowResources, ComeFromCorvCli) {
    ASSERT_NE(g_corvCli, nullptr);
    EXPECT_EQ(FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DOWNLOAD_PROGRESS), RT_DIALOG), nullptr);
    EXPECT_NE(FindResourceA(g_corvCli, MAKEINTRESOURCEA(IDD_DOWNLOAD_PROGRESS), RT_DIALOG), nullptr);
    char text[256] = {};
    EXPECT_GT(LoadStringA(g_corvCli, IDS_DOWNLOAD_SLOW, text, sizeof text), 0);
    EXPECT_STREQ(text, "The download from %s is taking longer than expected.");
}

}  // namespace
