// The exit pipe against a window of the test: what a local client's message becomes, what is
// dropped, and who may open the pipe.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExitPipe.h"
#include "MonitorOwnSender.h"

namespace {

// Both vectors get one entry per WM_SETTEXT, at the same index.
struct Received {
    std::vector<std::string> texts;
    std::vector<WPARAM> senders;
};

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) {
        // The pointer is set in SetUp right after creation; a null text is recorded as "<null>".
        auto* received = reinterpret_cast<Received*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        received->texts.push_back(lParam ? reinterpret_cast<const char*>(lParam) : "<null>");
        received->senders.push_back(wParam);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window of this thread that records WM_SETTEXT, and the pipe served for it on a thread.
class ExitPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = RecordingWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "ExitPipeTestWindow";
        // A later test registers the class again. That call fails and the failure is ignored;
        // creation uses the class already registered.
        RegisterClassA(&windowClass);
        // A message-only window owned by the test thread: whatever the pipe thread delivers to it
        // is handled only while this thread pumps.
        window_ = CreateWindowA("ExitPipeTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received_));
        // Auto-reset; setting it is how StopServing ends ServeExitPipe.
        exit_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
    }
    void TearDown() override {
        StopServing();
        CloseHandle(exit_);
        DestroyWindow(window_);
    }

    static DWORD WINAPI Serve(LPVOID self) {
        auto* test = static_cast<ExitPipeTest*>(self);
        ServeExitPipe(test->window_, test->exit_);
        return 0;
    }

    // Ends the pipe thread; true when it ended within 2 s.
    bool StopServing() {
        // Null when serving has already stopped; the loop test starts a new thread for each case.
        if (!thread_) return true;
        SetEvent(exit_);
        // Messages are dispatched while waiting, so whatever the pipe thread sends to the window
        // is handled and the thread can finish.
        const bool ended = PumpUntil([&] { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }, 2000);
        CloseHandle(thread_);
        thread_ = nullptr;
        return ended;
    }

    template <class Condition>
    bool PumpUntil(Condition done, DWORD ms) {
        const DWORD start = GetTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            if (done()) return true;
            if (GetTickCount() - start > ms) return false;
            // Sleeps up to 10 ms or until new input arrives; the condition is checked again before
            // the timeout is tested.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    // A client of this process's pipe, opened as soon as the pipe exists.
    HANDLE OpenClient() {
        const std::string name = ExitPipeName(GetCurrentProcessId());
        // Up to 200 tries 10 ms apart, about 2 s in all, for the serving thread to create the
        // pipe.
        for (int attempt = 0; attempt < 200; ++attempt) {
            HANDLE client = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (client != INVALID_HANDLE_VALUE) return client;
            Sleep(10);
        }
        return INVALID_HANDLE_VALUE;
    }

    HWND window_ = nullptr;
    HANDLE exit_ = nullptr;
    HANDLE thread_ = nullptr;
    Received received_;
};

TEST_F(ExitPipeTest, MessageBecomesALineOfTheMonitorsOwn) {
    struct Case {
        std::string bytes;
        bool delivered;
        const char* text;
    } cases[] = {
        {"shutdown", true, "shutdown"},
        {std::string(16, 'x'), true, "xxxxxxxxxxxxxxxx"},
        {std::string(17, 'x'), false, ""},
        {std::string("ab\0cd", 5), true, "ab"},
    };
    for (const Case& c : cases) {
        // Each case ends with StopServing, so every case after the first starts a fresh thread
        // serving a fresh pipe, with an empty record.
        if (!thread_) {
            received_ = Received();
            thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
        }
        HANDLE client = OpenClient();
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(client, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &written, nullptr));
        if (c.delivered) {
            EXPECT_TRUE(PumpUntil([&] { return !received_.texts.empty(); }, 5000)) << c.text;
        } else {
            // Nothing is awaited here; 300 ms of pumping gives a late delivery time to show up.
            PumpUntil([] { return false; }, 300);
        }
        CloseHandle(client);
        EXPECT_TRUE(StopServing());
        if (!c.delivered) {
            EXPECT_TRUE(received_.texts.empty()) << c.bytes.size();
            continue;
        }
        ASSERT_EQ(received_.texts.size(), 1u);
        EXPECT_EQ(received_.texts[0], c.text);
        // Delivered lines carry kMonitorOwnThreadLine in wParam.
        EXPECT_EQ(received_.senders[0], kMonitorOwnThreadLine);
    }
}

TEST_F(ExitPipeTest, OneClientAndOneMessagePerRun) {
    HANDLE client = OpenClient();
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(client, "first", 5, &written, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return !received_.texts.empty(); }, 5000));
    // The second write's result is not checked; the test checks only that it never reaches the
    // window.
    WriteFile(client, "second", 6, &written, nullptr);

    // The only instance is taken: a second client is refused.
    HANDLE second = CreateFileA(ExitPipeName(GetCurrentProcessId()).c_str(), GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);

    // Gives the second message time to arrive if it were going to.
    PumpUntil([] { return false; }, 300);
    CloseHandle(client);
    EXPECT_TRUE(StopServing());
    EXPECT_EQ(received_.texts, std::vector<std::string>{"first"});
}

// A client that connects but stays silent must not stop StopServing from ending the thread within
// 2 s.
TEST_F(ExitPipeTest, ClientThatNeverWritesDoesNotHoldTheMonitor) {
    HANDLE client = OpenClient();
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(StopServing());
    CloseHandle(client);
    EXPECT_TRUE(received_.texts.empty());
}

// With no client ever connecting, the exit event alone ends the thread.
TEST_F(ExitPipeTest, NoClientAtAllEndsWithTheExitEvent) {
    EXPECT_TRUE(StopServing());
}

TEST(ExitPipe, NameCarriesTheProcessIdInHex) {
    const std::string name = ExitPipeName(0x1a2b);
    EXPECT_EQ(name.rfind("\\\\.\\pipe\\", 0), 0u);
    // 0x1a2b becomes eight lowercase hex digits, zero-padded: "-00001a2b".
    EXPECT_EQ(name.substr(name.size() - 9), "-00001a2b");
    // The length is fixed: a 9-character prefix, 36 characters, then the 9-character suffix.
    EXPECT_EQ(name.size(), 9 + 36 + 9);
}

TEST(ExitPipe, FirstInstanceOnlyAndOpenToTheUserAlone) {
    const std::string name = ExitPipeName(0xfffffff0);
    HANDLE pipe = CreateExitPipe(name);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    // A second CreateExitPipe with the same name fails.
    EXPECT_EQ(CreateExitPipe(name), INVALID_HANDLE_VALUE);

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    // Exactly one ACE, and it is an allow entry.
    EXPECT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // The TOKEN_USER with its SID must fit in 256 bytes; size receives the length needed.
    BYTE user[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    CloseHandle(token);
    // SidStart is the first DWORD of the SID stored inside the ACE, so its address is the SID
    // itself.
    EXPECT_TRUE(EqualSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &allowed->SidStart));
    // GetSecurityInfo's descriptor is freed with LocalFree; dacl points into it, so dacl is not
    // used afterwards.
    LocalFree(descriptor);
    CloseHandle(pipe);
}

}  // namespace
