// The request queue across processes, through the CorvCli.dll that the prefix registers: pollers
// killed at random points lose no export, two pollers queue each export once, and a page script
// under cscript reads a request back and completes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <windows.h>

#include "ChildProcess.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;

// request_poll_child.exe with its standard handles on NUL: what it starts must never hold this
// test's output open.
class Poller {
public:
    explicit Poller(const std::string& arguments) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        m_null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = m_null;
        std::string command = "\"" + corvtest::ProgramFolder() + "\\request_poll_child.exe\" " + arguments;
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
        }
    }
    ~Poller() {
        if (m_process) {
            if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) Kill();
            CloseHandle(m_process);
        }
        CloseHandle(m_null);
    }
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    bool started() const { return m_process != nullptr; }
    void Kill() {
        TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 30000);
    }
    long Wait(DWORD ms) {
        if (WaitForSingleObject(m_process, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<long>(code);
    }

private:
    HANDLE m_null = INVALID_HANDLE_VALUE;
    HANDLE m_process = nullptr;
};

class RequestProcesses : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        ASSERT_EQ(S_OK, request.CoCreateInstance(CLSID_Request, nullptr, CLSCTX_INPROC_SERVER));
    }

    // Writes an export whole under its final name (written aside, then renamed).
    void PlaceExport(const std::string& name, const std::string& bytes) {
        const std::string temp = Path(name + ".part");
        ASSERT_TRUE(WriteFile(temp, bytes));
        ASSERT_TRUE(MoveFileA(temp.c_str(), Path(name).c_str()));
    }

    // The AL3 payload of a key file through RequestContent; empty when it does not read.
    std::string Payload(const std::string& keyFile) {
        const std::wstring base = Wide(keyFile.substr(0, keyFile.size() - 7));
        CComBSTR content;
        if (request->RequestContent(CComBSTR(base.c_str()), &content) != S_OK) return std::string();
        const std::string text = Ansi(std::wstring(content.m_str, content.Length()));
        const std::string open = "<AL3>\r\n<![CDATA[", close = "]]>\r\n</AL3>\r\n</xml>";
        size_t at = text.find(open);
        if (at == std::string::npos || text.size() < close.size() + at + open.size()) return std::string();
        return text.substr(at + open.size(), text.size() - close.size() - at - open.size());
    }

    std::string PollerCommand(const std::string& results, bool forever) {
        return "\"" + results + "\"" + (forever ? " forever" : "");
    }

    // Wine leaves a program whose parent died while it started it (the browser stand-in of a
    // killed or finished poller) hanging in its start-up for good, holding the test's output
    // open. Browser stand-ins still there after a few seconds are ended.
    static void EndStrayBrowsers() {
        for (int waited = 0, rounds = 0; rounds < 5; waited += 200) {
            const std::vector<DWORD> strays = corvtest::ProcessesNamed("IERecorder.exe");
            if (strays.empty()) return;
            if (waited < 5000) {
                Sleep(200);
                continue;
            }
            for (DWORD id : strays) {
                HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
                if (!process) continue;
                TerminateProcess(process, 1);
                WaitForSingleObject(process, 5000);
                CloseHandle(process);
            }
            waited = 0;
            ++rounds;
        }
    }

    CComPtr<IRequest> request;
};

std::string LargeExport(int round) {
    std::string text = "2TRG001 ROUND " + std::to_string(round) + "\r\n";
    const std::string line = "5BIS 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz\r\n";
    while (text.size() < (1u << 20)) text += line;
    return text;
}

TEST_F(RequestProcesses, AKilledPollerLosesNoExport) {
    // The plain browser stand-in: each request starts it, without loading the page.
    m_ie.SetString("", nullptr, RecorderFolder() + "\\IERecorder.exe");
    const int rounds = 50;
    std::mt19937 random(20261216);
    std::map<int, std::string> exports;
    const std::string results = Path("keys.txt");
    for (int round = 0; round < rounds; ++round) {
        exports[round] = LargeExport(round);
        PlaceExport("DOV" + std::to_string(1000 + round) + ".al3", exports[round]);
        Poller poller(PollerCommand(results, true));
        ASSERT_TRUE(poller.started());
        Sleep(std::uniform_int_distribution<DWORD>(0, 600)(random));
        poller.Kill();
    }
    EndStrayBrowsers();

    std::map<int, int> whereFound;
    for (const std::string& name : Names(exportDir)) {
        const std::string bytes = ReadFile(Path(name));
        if (name.size() == 44 && name.compare(37, 7, ".nr.xml") == 0) {
            const std::string payload = Payload(name);
            ASSERT_FALSE(payload.empty()) << "a key file that does not read: " << name;
            int round = -1;
            sscanf(payload.c_str(), "2TRG001 ROUND %d", &round);
            ASSERT_EQ(exports[round], payload) << name;
            ++whereFound[round];
        } else if (name.compare(0, 3, "DOV") == 0 || name.compare(0, 7, "Failed-") == 0) {
            int round = -1;
            sscanf(name.c_str() + (name[0] == 'D' ? 3 : 10), "%d", &round);
            ASSERT_EQ(exports[round - 1000], bytes) << "an export that is no longer whole: " << name;
            ++whereFound[round - 1000];
        }
    }
    for (int round = 0; round < rounds; ++round) EXPECT_GE(whereFound[round], 1) << "export " << round << " is lost";
    RecordProperty("queued", static_cast<int>(Names(exportDir, "*.nr.xml").size()));
}

TEST_F(RequestProcesses, TwoPollersQueueEachExportOnce) {
    m_ie.SetString("", nullptr, RecorderFolder() + "\\IERecorder.exe");
    std::set<std::string> texts;
    for (int i = 0; i < 50; ++i) {
        const std::string text = "2TRG001 export " + std::to_string(i) + "\r\n";
        texts.insert(text);
        PlaceExport("DOV" + std::to_string(100 + i) + ".al3", text);
    }
    Poller first(PollerCommand(Path("first.txt"), false));
    Poller second(PollerCommand(Path("second.txt"), false));
    EXPECT_EQ(0, first.Wait(180000));
    EXPECT_EQ(0, second.Wait(180000));
    EndStrayBrowsers();

    std::vector<std::string> keys;
    for (const char* file : {"first.txt", "second.txt"}) {
        std::istringstream in(ReadFile(Path(file)));
        for (std::string line; std::getline(in, line);) keys.push_back(line.substr(0, line.find('\r')));
    }
    EXPECT_EQ(50u, keys.size());
    std::multiset<std::string> queued;
    for (const std::string& key : keys) queued.insert(Payload(key));
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()), queued);
    EXPECT_TRUE(Names(exportDir, "DOV*").empty());
    EXPECT_TRUE(Names(exportDir, "Failed-*").empty());
}

}  // namespace

namespace {

// Runs the page script under cscript with the harness around it; its exit code, and its output
// into *output.
DWORD RunPageScript(const std::string& folder, const std::string& arguments, std::string* output) {
    const std::string combined = folder + "\\page.js";
    WriteFile(combined, ReadFile(HostPath(CORV_SOURCE_DIR "/tools/jstest.js")) + "\r\n" +
                            ReadFile(HostPath(CORV_SOURCE_DIR "/Client/services/tests/RequestPage.js")) +
                            "\r\nJSTest.finish();\r\n");
    return corvtest::RunCscript(combined, arguments, output);
}

TEST_F(RequestProcesses, APageScriptReadsTheRequestAndCompletesIt) {
    const corvtest::ScratchFolder scriptFolder(ScratchName() + "-script");
    std::string output;
    EXPECT_EQ(0u, RunPageScript(scriptFolder.path(), "\"" + exportDir + "\" " + stub.HttpsUrl(), &output))
        << output;
    EXPECT_NE(std::string::npos, output.find("JSTEST OK")) << output;
    // What the page posted: the second request's content, as the page's request object sends
    // a text (UTF-8).
    std::string posted;
    ASSERT_TRUE(stub.Upload("/request/content", &posted));
    EXPECT_EQ(0u, posted.find("<xml>\r\n<ClientVersion>"));
    EXPECT_NE(std::string::npos, posted.find("<AL3>\r\n<![CDATA[2TRG001 second export Zo\xC3\xAB\r\n5BIS line]]>\r\n</AL3>\r\n</xml>"))
        << posted;
    EXPECT_TRUE(Names(exportDir).empty());
}

}  // namespace
