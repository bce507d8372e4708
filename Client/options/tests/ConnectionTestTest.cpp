// The connection test: it saves (without "Save Complete"), then asks the login server (the service
// stand-in's "/CVLMWeb/KWServerInfo.aspx") for its version through CorvCli's CorvInfo class.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptionsTestSupport.h"
#include "ServiceStubClient.h"

namespace optstest {
namespace {

const char kInfoPath[] = "/CVLMWeb/KWServerInfo.aspx";
const char kQuestionStart[] = "This connectivity test will only work for Corvanelink Password Server version 4.2.9";
const char kWait[] = "This may take a few minutes, please wait until you see the test results displayed.";
const char kSucceeded[] = "Connection Test Successful!";
const char kFailed[] = "Connection Test Failed!  Please contact your system administrator.";

// Keeps the rest of each line that starts with the prefix and a space, in order. Example: the
// prefix "text -1" and the line "text -1 Save Complete" give "Save Complete".
std::vector<std::string> Readings(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> values;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size() + 1, prefix + " ") == 0) values.push_back(line.substr(prefix.size() + 1));
    return values;
}

// The visible top-level windows of the process.
struct WindowCount {
    DWORD pid;
    int count;
};

// Returns TRUE so that EnumWindows goes on through every top-level window.
BOOL CALLBACK CountVisibleWindow(HWND hWnd, LPARAM lParam) {
    auto* search = reinterpret_cast<WindowCount*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    if (owner == search->pid && IsWindowVisible(hWnd)) ++search->count;
    return TRUE;
}

// The tests expect 1 here: the options dialog alone, with no message box left behind.
int VisibleWindows(DWORD pid) {
    WindowCount search{pid, 0};
    EnumWindows(CountVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

class ConnectionTestTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
        // SSO option 'D' brings the server and port fields into the dialog and the save. The
        // machine time-out of 120 differs from the user's 90 and the entered 121.
        Apply({M("DOVProduct", "A"), M("SSOOption", "D"), M("TimeOutMinutes", 120)});
    }
    void UseServer(const std::string& server) const { machine.SetString("CVLMServer", server); }
    // The stub's HTTPS port on localhost, so that CorvInfo reaches the stub through the saved
    // server value.
    std::string StubServer() const { return "https://localhost:" + std::to_string(stub.HttpsPort()); }

    corvtest::ServiceStubClient stub;
};

// Each case sets 121 minutes and clicks the test button (213). It answers the question with 6 and
// confirms the wait box and the result box with 1, then closes the dialog with 2. The three box
// texts read in that order must be the question, the wait notice and the result.
TEST_F(ConnectionTestTest, SavesThenReportsWhetherTheLoginServerAnswers) {
    corvtest::StubAnswer failing;
    failing.status = 500;
    failing.body = "error";
    corvtest::StubAnswer dropping;
    dropping.drop = true;
    const struct {
        const char* name;
        const corvtest::StubAnswer* answer;  // null: the stand-in's built-in 4.0.2.0
        bool bClosedPort;
        const char* result;
    } cases[] = {
        {"version 4.0.2.0", nullptr, false, kSucceeded},
        {"500", &failing, false, kFailed},
        {"connection dropped", &dropping, false, kFailed},
        {"closed port", nullptr, true, kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stub for each case, so that the answer and the request count of one case do not
        // carry into the next.
        ASSERT_TRUE(stub.Reset());
        if (c.answer) {
            ASSERT_TRUE(stub.SetAnswer(kInfoPath, *c.answer));
        }
        // Nothing listens on port 1 in the closed-port case, so the request never reaches the
        // stub.
        UseServer(c.bClosedPort ? "https://localhost:1" : StubServer());
        // A user override of 90 makes the save of 121 a change that can be seen afterwards.
        user.SetDWORD("TimeOutMinutes", 90);
        OptionsProgram program;
        const auto lines = program.Drive(Window(kCaption) + "settext 210 121 click 213 " + Window(kTestCaption) +
                                         "text -1 click 6 gone " + Window(kTestCaption) + "text -1 click 1 gone " +
                                         Window(kTestCaption) + "text -1 click 1 gone " + Window(kCaption) +
                                         "click 2 gone", 60000);
        const auto texts = Readings(lines, "text -1");
        ASSERT_EQ(3u, texts.size()) << Joined(lines);
        EXPECT_EQ(0u, texts[0].find(kQuestionStart)) << texts[0];
        EXPECT_EQ(kWait, texts[1]);
        EXPECT_EQ(c.result, texts[2]);
        // The save is made before the server is asked, so it holds whatever the result.
        EXPECT_EQ("121", Shown(user, "TimeOutMinutes")) << "saved first, without \"Save Complete\"";
        EXPECT_EQ(0, program.Wait());
        if (c.bClosedPort) {
            EXPECT_EQ(0, stub.Count(kInfoPath));
        } else {
            // At least one request; the exact count is not pinned.
            EXPECT_GE(stub.Count(kInfoPath), 1);
        }
    }
}

// Three ways the test ends before the server is asked. An empty server (spaces only, trimmed) is
// refused before any question. A time-out of 19 is refused by the save after the question is
// answered Yes, and the focus goes to the minutes field. Answering No ends it at the question.
TEST_F(ConnectionTestTest, EndsWithoutAskingTheServerWhenNothingIsTested) {
    UseServer(StubServer());
    user.SetDWORD("TimeOutMinutes", 90);
    const char* hostname = "The Network configuration requires the host name or for pre 4.0 Servers, the IP Address "
                           "or hostname of the login server.";
    const char* minutes = "Please enter a timeout value between 20 minutes and 600 minutes (10 hours)";
    const struct {
        const char* name;
        std::string steps;
        std::vector<std::string> texts;
        const char* focus;
    } cases[] = {
        {"an empty server", "settext 204 \"  \" settext 210 121 click 213 " + Window(kErrorCaption) +
                                "text -1 click 1 gone ",
         {hostname}, "204"},
        {"a refused save", "settext 210 19 click 213 " + Window(kTestCaption) + "text -1 click 6 gone " +
                               Window(kErrorCaption) + "text -1 click 1 gone ",
         {kQuestionStart, minutes}, "210"},
        {"the question answered No", "settext 210 121 click 213 " + Window(kTestCaption) + "text -1 click 7 gone ",
         {kQuestionStart}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsProgram program;
        // The pause gives any further box time to appear before the focus and the window count are
        // read.
        const auto lines = program.Drive(Window(kCaption) + c.steps + Window(kCaption) + "sleep 500 focus");
        const auto texts = Readings(lines, "text -1");
        ASSERT_EQ(c.texts.size(), texts.size()) << Joined(lines);
        // Only the start of each text is compared, so the long question matches by its first
        // sentence.
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(0u, texts[i].find(c.texts[i])) << texts[i];
        if (c.focus) {
            EXPECT_EQ(c.focus, Reading(lines, "focus"));
        }
        EXPECT_EQ(1, VisibleWindows(program.pid())) << "no further box";
        EXPECT_EQ(0, stub.Count(kInfoPath));
        // The user override of 90 is unchanged in every case, so none of them wrote the registry.
        EXPECT_EQ("90", Shown(user, "TimeOutMinutes")) << "nothing saved";
    }
}

}  // namespace
}  // namespace optstest
