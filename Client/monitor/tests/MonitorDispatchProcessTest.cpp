// The monitor's command channel across processes, against RzLaunch.exe: a later instance's export
// with URL parameters reaches the browser as a key, polling picks up a dropped export, the exit
// pipe, a line that arrives while a box is open, the "resetpwd" boxes and malformed lines.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <atlbase.h>

#include "CorvCli.h"
#include "ExitPipe.h"
#include "FileNames.h"
#include "MonitorMutex.h"
#include "MonitorTestSupport.h"
#include "MonitorTimerIds.h"
#include "RzUtils.h"
#include "ServiceStubClient.h"
#include "TestFiles.h"

using namespace monitortest;

namespace {

using corvtest::FileExists;
using corvtest::HostPath;
using corvtest::ReadWholeFile;

const char kIEAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

std::string RecorderFolder() { return HostPath(CORV_RECORDER_DIR); }

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        out << bytes;
        if (!out) return false;
    }
    return MoveFileA(temp.c_str(), path.c_str()) != FALSE;
}

// The profile's credential database (or another file of its folder), put aside for the test and
// back afterwards.
class StoreAside {
public:
    explicit StoreAside(const char* name = "KelSSO.DAT") {
        char appData[MAX_PATH] = {};
        SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
        path_ = std::string(appData) + "\\DOV Services\\Corvanelink\\" + name;
        aside_ = path_ + ".monitortest";
        DeleteFileA(aside_.c_str());
        moved_ = MoveFileA(path_.c_str(), aside_.c_str()) != FALSE;
    }
    ~StoreAside() {
        DeleteFileA(path_.c_str());
        if (moved_) MoveFileA(aside_.c_str(), path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, aside_;
    bool moved_ = false;
};

// The monitor's window, once its own command line has run (the window exists before that).
HWND WaitForMonitorReady(const RzLaunch& monitor) {
    HWND window = WaitForMonitorWindow();
    if (window) WaitForInputIdle(monitor.handle(), 30000);
    return window;
}

HWND WaitForBox(DWORD pid, const char* caption, DWORD ms = 20000) {
    for (DWORD waited = 0; waited < ms; waited += 20, Sleep(20)) {
        HWND box = nullptr;
        while ((box = FindWindowExA(nullptr, box, "#32770", caption)) != nullptr)
            if (ProcessOfWindow(box) == pid && IsWindowVisible(box)) return box;
    }
    return nullptr;
}

// Product 'A' with IERecorder.exe as the browser (no "microsoft-edge" handler).
class MonitorDispatchTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        user.SetString("Server", "https://localhost:9/");
        m_ie.SetString("", nullptr, RecorderFolder() + "\\IERecorder.exe");
        m_edge.Remove();
        DeleteFileA(BrowserRecord().c_str());
    }

    static std::string BrowserRecord() { return corvtest::ShardRecord(RecorderFolder() + "\\IERecorder"); }

    // The URL the browser stand-in was started with (its last argument); empty when none came.
    static std::string TakeBrowserUrl(DWORD ms = 20000) {
        for (DWORD waited = 0; waited < ms; waited += 20, Sleep(20)) {
            if (!FileExists(BrowserRecord())) continue;
            std::vector<std::string> lines;
            std::istringstream in(ReadWholeFile(BrowserRecord()));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() < 2) continue;
            DeleteFileA(BrowserRecord().c_str());
            return lines.back();
        }
        return "";
    }

    corvtest::SavedKeyTree m_ie{HKEY_LOCAL_MACHINE, kIEAppPath};
    corvtest::SavedKeyTree m_edge{HKEY_CLASSES_ROOT, "microsoft-edge"};
};

const char kAl3Export[] = "1MHG176 IBM-PC TEST\r\n2TRG001 EXPORT\r\n3MTG000\r\n";

TEST_F(MonitorDispatchTest, LaterInstanceQueuesItsFileWithUrlParameters) {
    RzLaunch monitor("");
    ASSERT_NE(WaitForMonitorReady(monitor), nullptr);
    const std::string file = exportDir.path() + "DOV1.al3";
    ASSERT_TRUE(WriteWholeFile(file, kAl3Export));

    RzLaunch later("-wp x=1 -WP y=2 \"" + file + "\"");
    EXPECT_EQ(later.Wait(30000), 0);
    const std::string url = TakeBrowserUrl();
    EXPECT_EQ(url.find("https://localhost:9/?KEY=CVL_"), 0u) << url;
    ASSERT_GE(url.size(), 8u);
    EXPECT_EQ(url.substr(url.size() - 8), "&x=1&y=2") << url;
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(corvtest::FileNames(exportDir.path() + "*.nr.xml").size(), 1u);
    EXPECT_TRUE(monitor.Running());
}

TEST_F(MonitorDispatchTest, ExportHeldByItsWriterIsQueuedOnceReleased) {
    RzLaunch monitor("");
    ASSERT_NE(WaitForMonitorReady(monitor), nullptr);
    const std::string file = exportDir.path() + "held.al3";
    ASSERT_TRUE(WriteWholeFile(file, kAl3Export));
    // The writer still has the file open, without sharing, when the launch command names it.
    HANDLE writer = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    RzLaunch later("-wp x=1 \"" + file + "\"");
    EXPECT_EQ(later.Wait(30000), 0);
    Sleep(2000);
    EXPECT_TRUE(corvtest::FileNames(exportDir.path() + "*.nr.xml").empty()) << "queued while held";
    CloseHandle(writer);

    const std::string url = TakeBrowserUrl();
    EXPECT_EQ(url.find("https://localhost:9/?KEY=CVL_"), 0u) << url;
    ASSERT_GE(url.size(), 4u);
    EXPECT_EQ(url.substr(url.size() - 4), "&x=1") << url;
    EXPECT_EQ(corvtest::FileNames(exportDir.path() + "*.nr.xml").size(), 1u);
    EXPECT_FALSE(FileExists(file));
}

// Takes the window mutex and ends without releasing it, as a monitor killed during its start.
DWORD WINAPI AbandonWindowMutex(LPVOID) {
    CStringA appData;
    RzUtilsGetCorvAppDataDir(&appData);
    CreateMutexA(nullptr, TRUE, MonitorMutexName(appData, kWindowMutexSuffix));
    return 0;
}

TEST_F(MonitorDispatchTest, KilledMonitorIsReplacedByTheNextLaunchAndItsKeyFilesStay) {
    for (bool mutexAbandoned : {false, true}) {
        RzLaunch monitor("bypassautoupdate");
        ASSERT_NE(WaitForMonitorReady(monitor), nullptr);
        const std::string first = exportDir.path() + "first.al3";
        ASSERT_TRUE(WriteWholeFile(first, kAl3Export));
        RzLaunch firstLaunch("\"" + first + "\"");
        EXPECT_EQ(firstLaunch.Wait(30000), 0);
        ASSERT_EQ(TakeBrowserUrl().find("https://localhost:9/?KEY=CVL_"), 0u);
        const std::vector<std::string> queued = corvtest::FileNames(exportDir.path() + "*.nr.xml");
        ASSERT_EQ(queued.size(), 1u);

        monitor.Kill();
        HANDLE abandoner = mutexAbandoned ? CreateThread(nullptr, 0, AbandonWindowMutex, nullptr, 0, nullptr) : nullptr;
        if (abandoner) {
            WaitForSingleObject(abandoner, 10000);
            CloseHandle(abandoner);
        }
        const std::string second = exportDir.path() + "second.al3";
        ASSERT_TRUE(WriteWholeFile(second, kAl3Export));
        RzLaunch next("\"" + second + "\"");
        HWND window = WaitForMonitorReady(next);
        ASSERT_NE(window, nullptr) << mutexAbandoned;
        EXPECT_EQ(ProcessOfWindow(window), next.pid()) << mutexAbandoned;
        EXPECT_EQ(TakeBrowserUrl().find("https://localhost:9/?KEY=CVL_"), 0u) << mutexAbandoned;
        EXPECT_FALSE(FileExists(second));
        // The request the killed monitor queued is still there for its page.
        const std::vector<std::string> after = corvtest::FileNames(exportDir.path() + "*.nr.xml");
        EXPECT_EQ(after.size(), 2u) << mutexAbandoned;
        EXPECT_TRUE(FileExists(exportDir.path() + queued[0])) << mutexAbandoned;
        StopMonitors();
    }
}

TEST_F(MonitorDispatchTest, PollingProductQueuesADroppedExport) {
    user.SetString("DOVProduct", "D");
    RzLaunch monitor("");
    ASSERT_NE(WaitForMonitorReady(monitor), nullptr);
    const std::string file = exportDir.path() + "DOV1.al3";
    ASSERT_TRUE(WriteWholeFile(file, kAl3Export));
    const DWORD dropped = GetTickCount();
    DWORD queuedAfter = 0;
    while (GetTickCount() - dropped < 20000) {
        if (!corvtest::FileNames(exportDir.path() + "*.nr.xml").empty()) {
            queuedAfter = GetTickCount() - dropped;
            break;
        }
        Sleep(20);
    }
    ASSERT_NE(queuedAfter, 0u) << "the export was not queued";
    RecordProperty("queued_after_ms", static_cast<int>(queuedAfter));
    EXPECT_LE(queuedAfter, 2000u);
    EXPECT_EQ(TakeBrowserUrl().find("https://localhost:9/?KEY=CVL_"), 0u);
}

TEST_F(MonitorDispatchTest, ExitPipeTakesOneShortMessage) {
    struct Case {
        std::string message;
        bool ends;
    } cases[] = {
        {"shutdown", true},
        {"SHUTDOWN \r\n", true},
        {"shutdown        x", false},  // 17 bytes: dropped
    };
    for (const Case& c : cases) {
        RzLaunch monitor("");
        HWND window = WaitForMonitorReady(monitor);
        ASSERT_NE(window, nullptr);
        const std::string name = ExitPipeName(ProcessOfWindow(window));
        HANDLE client = INVALID_HANDLE_VALUE;
        for (int i = 0; i < 500 && client == INVALID_HANDLE_VALUE; ++i, Sleep(10))
            client = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(client, c.message.data(), static_cast<DWORD>(c.message.size()), &written, nullptr));
        if (c.ends) {
            EXPECT_EQ(monitor.Wait(9000), 0) << c.message;
        } else {
            EXPECT_EQ(monitor.Wait(1000), -1) << c.message;
            // The pipe served its one client: a second message is not read either.
            WriteFile(client, "shutdown", 8, &written, nullptr);
            EXPECT_EQ(monitor.Wait(1000), -1);
        }
        CloseHandle(client);
    }
}

TEST_F(MonitorDispatchTest, MalformedLinesAreAnsweredAndLeaveTheMonitorRunning) {
    RzLaunch monitor("");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);
    const std::string lines[] = {
        "", "  \t ", std::string(32 * 1024, 'x'), "\"unbalanced quote", "\"\"", "\"\"\"\"", "a\"\"\"\"b",
        "-wp", "-webparam", "exportsso", "importsso", "file.al3 -wp", std::string("\x95", 1),
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(SendMonitorCommand(window, line.c_str(), 10000), MonitorReply::Acknowledged) << line.size();
        EXPECT_TRUE(monitor.Running()) << line.size();
    }
    // A refused credential export path writes nothing.
    const std::string refused = "c:\\windows\\..\\monitor-export-refused.xml";
    EXPECT_EQ(SendMonitorCommand(window, ("exportsso " + refused).c_str(), 10000), MonitorReply::Acknowledged);
    EXPECT_FALSE(FileExists("c:\\monitor-export-refused.xml"));
}

TEST_F(MonitorDispatchTest, LineWhileABoxIsOpenWaitsAndAnotherProcessesShutdownIsRefused) {
    user.SetString("SSOOption", "D");
    RzLaunch monitor("");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);
    // "resetpwd" answers before it asks.
    const DWORD start = GetTickCount();
    EXPECT_EQ(SendMonitorCommand(window, "resetpwd", 10000), MonitorReply::Acknowledged);
    EXPECT_LT(GetTickCount() - start, 2000u);
    ASSERT_NE(WaitForBox(monitor.pid(), "Corvanelink Launcher"), nullptr);

    EXPECT_EQ(SendMonitorCommand(window, "pollexport", 5000), MonitorReply::Acknowledged);
    EXPECT_EQ(SendMonitorCommand(window, "shutdown", 5000), MonitorReply::Refused);
    EXPECT_EQ(SendMonitorCommand(window, "x uninstall", 5000), MonitorReply::Refused);

    ProcessUiDriver driver(monitor.pid(),
                         "window #32770 \"Corvanelink Launcher\" text -1 click 2 gone "
                         "window #32770 \"Corvanelink Launcher\" text -1 click 1 gone");
    ASSERT_EQ(driver.Finish(), 0);
    const std::vector<std::string>& lines = driver.lines();
    ASSERT_EQ(lines.size(), 6u);  // window, text, gone, window, text, gone
    EXPECT_EQ(lines[1],
              "text -1 This will completely reset the Corvanelink password database.\\nWhen this operation completes "
              "you will need to re-enter all\\nof your Corvanelink carrier user names and passwords.\\nAre you sure "
              "you want to proceed?");
    EXPECT_EQ(lines[4], "text -1 Reset of master user and password has been cancelled");
    // The refused lines were not queued: the monitor runs on.
    Sleep(500);
    EXPECT_TRUE(monitor.Running());
}

// A person may take longer than a sender waits to choose the master login that "configure" and
// "quicklink" ask for: the monitor answers first, so that the sender does not take it for hung.
TEST_F(MonitorDispatchTest, ConfigureAnswersBeforeItAsksForTheMasterLogin) {
    user.SetString("SSOOption", "A");
    StoreAside store;
    for (const char* line : {"configure", "quicklink"}) {
        DeleteFileA(store.path().c_str());
        RzLaunch monitor("");
        HWND window = WaitForMonitorReady(monitor);
        ASSERT_NE(window, nullptr);
        ProcessUiDriver person(monitor.pid(),
                               "window #32770 \"Corvanelink Carrier Database User Name and Password\" sleep 4000 "
                               "settext 201 agentsmith settext 202 Secret#123 settext 203 Secret#123 click 1 gone");
        const DWORD start = GetTickCount();
        EXPECT_EQ(SendMonitorCommand(window, line, 3000), MonitorReply::Acknowledged) << line;
        EXPECT_LT(GetTickCount() - start, 2000u) << line;
        EXPECT_EQ(person.Finish(), 0) << line;
        EXPECT_TRUE(FileExists(store.path())) << line;
        EXPECT_NE(TakeBrowserUrl(), "") << line << ": its page opened after the login";
        EXPECT_TRUE(monitor.Running()) << line;
    }
}

TEST_F(MonitorDispatchTest, ResetDeletesTheStoreOrSaysWhyNot) {
    user.SetString("SSOOption", "D");
    StoreAside store;
    RzLaunch monitor("");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);

    // Deleted: the completion box; option 'D' creates no new store.
    ASSERT_TRUE(WriteWholeFile(store.path(), "not a store"));
    {
        ProcessUiDriver driver(monitor.pid(),
                             "window #32770 \"Corvanelink Launcher\" click 1 gone "
                             "window #32770 \"Corvanelink Launcher\" text -1 click 1 gone");
        EXPECT_EQ(SendMonitorCommand(window, "resetpwd", 10000), MonitorReply::Acknowledged);
        ASSERT_EQ(driver.Finish(), 0);
        ASSERT_EQ(driver.lines().size(), 5u);  // window, gone, window, text, gone
        EXPECT_EQ(driver.lines()[3],
                  "text -1 The Corvanelink master user and password has been reset.\\nYou will now need to reconfigure "
                  "your\\nCorvanelink carrier user names and passwords");
        EXPECT_FALSE(FileExists(store.path()));
    }

    // Held open without delete sharing: the error box, and the file stays.
    ASSERT_TRUE(WriteWholeFile(store.path(), "not a store"));
    HANDLE held = CreateFileA(store.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        ProcessUiDriver driver(monitor.pid(),
                             "window #32770 \"Corvanelink Launcher\" click 1 gone "
                             "window #32770 \"Corvanelink Export Monitor\" text -1 click 1 gone");
        EXPECT_EQ(SendMonitorCommand(window, "resetpwd", 10000), MonitorReply::Acknowledged);
        ASSERT_EQ(driver.Finish(), 0);
        ASSERT_EQ(driver.lines().size(), 5u);
        const std::string text = driver.lines()[3];
        EXPECT_EQ(text.find("text -1 Unable to reset user id and password;"), 0u) << text;
        EXPECT_NE(text.find("\\nPlease contact your administrator or support staff."), std::string::npos) << text;
    }
    CloseHandle(held);
    EXPECT_TRUE(FileExists(store.path()));
    EXPECT_TRUE(monitor.Running());
}

// A database missing beside the older file that a conversion keeps is no missing store (its
// opening finishes the conversion): "configure" asks for no master login and opens its page.
TEST_F(MonitorDispatchTest, ConfigureAsksForNoLoginWhereAConversionIsToBeFinished) {
    user.SetString("SSOOption", "A");
    StoreAside store;
    StoreAside older("KelSSO.PRECONVERT");
    ASSERT_TRUE(WriteWholeFile(older.path(), "an older store"));
    RzLaunch monitor("");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMonitorCommand(window, "configure", 10000), MonitorReply::Acknowledged);
    EXPECT_NE(TakeBrowserUrl(), "") << "the configuration page did not open";
    EXPECT_EQ(ReadWholeFile(older.path()), "an older store");
    EXPECT_TRUE(monitor.Running());
}

// The older file that a conversion keeps beside the store is set aside by a reset, byte for byte
// under a new name: opening the new store would otherwise fill it from that file again.
TEST_F(MonitorDispatchTest, ResetSetsTheOlderFileOfAConversionAside) {
    user.SetString("SSOOption", "D");
    StoreAside store;
    StoreAside older("KelSSO.PRECONVERT");
    const std::string folder = store.path().substr(0, store.path().rfind('\\') + 1);
    auto setAside = [&] {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "KelSSO.PRECONVERT.reset-*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    };
    for (const std::string& name : setAside()) DeleteFileA((folder + name).c_str());

    RzLaunch monitor("");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WriteWholeFile(store.path(), "not a store"));
    ASSERT_TRUE(WriteWholeFile(older.path(), "an older store"));
    ProcessUiDriver driver(monitor.pid(),
                           "window #32770 \"Corvanelink Launcher\" click 1 gone "
                           "window #32770 \"Corvanelink Launcher\" click 1 gone");
    EXPECT_EQ(SendMonitorCommand(window, "resetpwd", 10000), MonitorReply::Acknowledged);
    ASSERT_EQ(driver.Finish(), 0);
    EXPECT_FALSE(FileExists(store.path()));
    EXPECT_FALSE(FileExists(older.path()));
    const std::vector<std::string> names = setAside();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ReadWholeFile(folder + names.front()), "an older store");
    DeleteFileA((folder + names.front()).c_str());
}

}  // namespace

namespace {

// The monitor's log from the given offset on.
std::string LogSince(size_t offset) {
    char appData[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
    const std::string text = ReadWholeFile(std::string(appData) + "\\DOV Services\\Corvanelink\\RzLaunch.log");
    return offset < text.size() ? text.substr(offset) : std::string();
}

// The periods of the session timer that the log shows after the offset, in order.
std::vector<unsigned long> SessionPeriods(size_t offset) {
    std::vector<unsigned long> periods;
    const std::string text = LogSince(offset);
    const std::string marker = "RzLaunch session timer set to ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
        periods.push_back(strtoul(text.c_str() + at + marker.size(), nullptr, 10));
    return periods;
}

// A line that ends the monitor while it waits in a box (here "resetpwd"'s), and an export that a
// later instance hands over meanwhile: the export was acknowledged, so it is queued before the
// monitor ends. The ending line came from another process, or through the monitor's own exit pipe.
TEST_F(MonitorDispatchTest, ExportHandedOverWhileAShutdownRunsIsQueued) {
    user.SetString("SSOOption", "D");
    for (bool throughPipe : {false, true}) {
        SCOPED_TRACE(throughPipe ? "\"shutdown\" through the exit pipe" : "\"shutdown resetpwd\" from another process");
        RzLaunch monitor("");
        HWND window = WaitForMonitorReady(monitor);
        ASSERT_NE(window, nullptr);
        const size_t logStart = LogSince(0).size();
        ASSERT_EQ(SendMonitorCommand(window, throughPipe ? "resetpwd" : "shutdown resetpwd", 10000),
                  MonitorReply::Acknowledged);
        ASSERT_NE(WaitForBox(monitor.pid(), "Corvanelink Launcher"), nullptr);
        HANDLE client = INVALID_HANDLE_VALUE;
        if (throughPipe) {
            const std::string name = ExitPipeName(monitor.pid());
            for (int i = 0; i < 500 && client == INVALID_HANDLE_VALUE; ++i, Sleep(10))
                client = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(client, INVALID_HANDLE_VALUE) << name;
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(client, "shutdown", 8, &written, nullptr));
            // The pipe's line waits behind the box before the export arrives.
            for (int i = 0; i < 1000 && LogSince(logStart).find("Main Wnd received: shutdown") == std::string::npos; ++i)
                Sleep(20);
            ASSERT_NE(LogSince(logStart).find("Main Wnd received: shutdown"), std::string::npos);
        }

        const std::string file = exportDir.path() + "DOV1.al3";
        ASSERT_TRUE(WriteWholeFile(file, kAl3Export));
        RzLaunch later("\"" + file + "\"");
        EXPECT_EQ(later.Wait(30000), 0);
        EXPECT_TRUE(monitor.Running());

        ProcessUiDriver driver(monitor.pid(),
                               "window #32770 \"Corvanelink Launcher\" click 2 gone "
                               "window #32770 \"Corvanelink Launcher\" click 1 gone");
        ASSERT_EQ(driver.Finish(), 0);
        EXPECT_EQ(monitor.Wait(30000), 0) << "the shutdown ends the monitor";
        EXPECT_EQ(TakeBrowserUrl().find("https://localhost:9/?KEY=CVL_"), 0u) << "the export was queued";
        EXPECT_FALSE(FileExists(file));
        if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
        DeleteFileA(file.c_str());
    }
}

// Option 'A' with a real master login made by this process: the session the monitor's tick sees.
class MonitorSessionTest : public MonitorDispatchTest {
protected:
    void SetUp() override {
        MonitorDispatchTest::SetUp();
        user.SetString("SSOOption", "A");
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_EQ(S_OK, efs.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_INPROC_SERVER));
        ASSERT_EQ(S_OK, efs->SSOCreateDB(CComBSTR(L"monitoruser"), CComBSTR(L"Monitor#2026"), CComBSTR(L"")));
    }
    void TearDown() override {
        LogOut();
        efs.Release();
        CoUninitialize();
        MonitorDispatchTest::TearDown();
    }
    long LogIn() {
        long session = 0;
        efs->SSOLogin(CComBSTR(L"monitoruser"), CComBSTR(L"Monitor#2026"), &session);
        return session;
    }
    void LogOut() {
        long session = 0;
        if (efs && SUCCEEDED(efs->Resume(CComBSTR(L"7c3e91a05bd24f68"), &session)) && session) efs->SSOLogOut(session);
    }
    long Remaining() {
        long seconds = 0;
        efs->SSOSessionTimeRemaining(&seconds);
        return seconds;
    }
    size_t LogSize() { return LogSince(0).size(); }

    StoreAside store;
    CComPtr<IEFS> efs;
};

TEST_F(MonitorSessionTest, SessionTickRearmsAndWarnsAtTheLastQuarterHour) {
    struct Case {
        DWORD timeoutMinutes;
        bool loggedIn;
        const char* driverSteps;  // the warning's answer; null: no warning
        unsigned long firstPeriodMin, firstPeriodMax;
        bool sessionAfter;
    } cases[] = {
        {60, true, nullptr, 2690000, 2700000, true},
        {10, true, "click 1 gone", 590000, 600000, true},
        {10, true, "click 2 gone", 590000, 600000, false},
        {10, false, nullptr, 0, 0, false},
    };
    RzLaunch monitor("bypassautoupdate");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        user.SetDWORD("TimeOutMinutes", c.timeoutMinutes);
        Sleep(1100);  // a credential manager reads the setting at most once a second
        LogOut();
        if (c.loggedIn) {
            ASSERT_NE(LogIn(), 0);
        }
        const size_t offset = LogSize();
        std::unique_ptr<ProcessUiDriver> driver;
        if (c.driverSteps)
            driver = std::make_unique<ProcessUiDriver>(
                monitor.pid(), std::string("window #32770 \"Corvanelink Login Expiration\" ") + c.driverSteps);
        ASSERT_TRUE(PostMessageA(window, WM_TIMER, IDT_LOGIN_EXPIRY, 0));
        if (driver) {
            EXPECT_EQ(driver->Finish(), 0) << c.timeoutMinutes;
        }
        const size_t expected = !c.loggedIn ? 0 : c.driverSteps ? 2 : 1;
        std::vector<unsigned long> periods;
        for (DWORD waited = 0; waited < (expected ? 10000u : 1000u); waited += 50, Sleep(50)) {
            periods = SessionPeriods(offset);
            if (expected && periods.size() >= expected) break;
        }
        if (!c.loggedIn) {
            EXPECT_TRUE(periods.empty());
            continue;
        }
        ASSERT_EQ(periods.size(), c.driverSteps ? 2u : 1u) << c.timeoutMinutes;
        EXPECT_GE(periods[0], c.firstPeriodMin);
        EXPECT_LE(periods[0], c.firstPeriodMax);
        if (c.driverSteps) {
            EXPECT_EQ(periods[1], periods[0]);
        }
        EXPECT_EQ(Remaining() > 0, c.sessionAfter) << (c.driverSteps ? c.driverSteps : "");
    }
}

}  // namespace

namespace {

// The service stand-in as service and update server, and an installation folder of the test's own.
class MonitorUpdateTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        stub.Reset();
        user.SetString("Server", stub.HttpsUrl());
        user.SetString("UpdateServer", stub.HttpsUrl());
        user.SetString("Version", "99.0.0.0");  // never older than the stand-in's offer
        user.SetString("ZEPLaunchCMD", installDir.path() + "RzLaunch.exe");
    }

    // Fetches of the client configuration that the window's work causes, once they stop coming.
    // Work that is known to fetch is first waited for (a loaded or emulated machine may take
    // seconds to start it); only then does a pause of 1.5 s mean that it is done.
    int FetchesAfter(int before, bool fetches = false) {
        for (DWORD waited = 0; fetches && waited < 60000 && stub.Count(kConfigPath) == before; waited += 100)
            Sleep(100);
        int count = stub.Count(kConfigPath), stableFor = 0;
        for (DWORD waited = 0; waited < 20000 && stableFor < 1500; waited += 100, Sleep(100)) {
            const int now = stub.Count(kConfigPath);
            stableFor = now == count ? stableFor + 100 : 0;
            count = now;
        }
        return count - before;
    }
    int Tick(HWND window) {
        const int before = stub.Count(kConfigPath);
        PostMessageA(window, WM_TIMER, IDT_UPDATE_CHECK, 0);
        return FetchesAfter(before, true);  // the clean-up reads the configuration every time
    }

    static constexpr const char* kConfigPath = "/Corvanelink/Client/ClientConfig.xml";
    corvtest::ServiceStubClient stub;
    TempFolder installDir{"install"};
};

TEST_F(MonitorUpdateTest, UpdateCheckRunsOncePerEightHoursUnlessForced) {
    RzLaunch monitor("bypassautoupdate");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FetchesAfter(stub.Count(kConfigPath)), 0) << "bypassautoupdate: no check at start";

    const int first = Tick(window);   // the program's clean-up and the first check
    const int second = Tick(window);  // the clean-up only: less than 8 hours since the check
    const int before = stub.Count(kConfigPath);
    EXPECT_EQ(SendMonitorCommand(window, "forceupdate", 10000), MonitorReply::Acknowledged);
    const int forced = FetchesAfter(before, true);
    EXPECT_GE(forced, 1);
    EXPECT_EQ(first, second + forced);
    EXPECT_GE(second, 1) << "the downloaded program's clean-up reads the configuration too";
}

TEST_F(MonitorUpdateTest, DownloadedProgramIsDeletedOnceNobodyHoldsIt) {
    // The stand-in names "CorvSetup.exe" as the update program's local name.
    const std::string program = installDir.path() + "CorvSetup.exe";
    ASSERT_TRUE(WriteWholeFile(program, "MZ"));
    HANDLE held = CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    RzLaunch monitor("bypassautoupdate");
    HWND window = WaitForMonitorReady(monitor);
    ASSERT_NE(window, nullptr);
    Tick(window);
    EXPECT_TRUE(FileExists(program)) << "held open: left for the next tick";
    CloseHandle(held);
    EXPECT_EQ(SendMonitorCommand(window, "updatecleanup", 10000), MonitorReply::Acknowledged);
    FetchesAfter(stub.Count(kConfigPath));
    EXPECT_FALSE(FileExists(program));
}

}  // namespace
