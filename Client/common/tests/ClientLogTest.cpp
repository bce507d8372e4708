// The client log inside one process: filter, line and header formats, restarts. The tests that
// need fresh processes (defaults, several writers) run against CorvCli.dll in Client/tests.
#include "ClientLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RegistrySandbox.h"
#include "LogText.h"
#include "TestFolder.h"

namespace {

using corvtest::Lines;
using corvtest::ReadFile;

using corvtest::ScratchFolder;

// Initialised before any test runs, so logging starts beside the test program.
const bool g_log = corvtest::LogBesideProgram();

// Cases read each level as a top hex digit of severity and lower category bits: severity 0 passes
// under every option shown, a severity above the option's fails, and at equal severity 2 or 3 a
// shared category bit is needed, 0x4000 lying outside 0x3FFF.
TEST(LogFilter, Table) {
    struct Case {
        CorvLogLevel option;
        CorvLogLevel level;
        bool passes;
    } cases[] = {
        {0x3FFF, 0x00000001, true},      // the default option: errors only
        {0x3FFF, 0x10000001, false},
        {0x10000001, 0x00000800, true},  // severity 0 always
        {0x10000001, 0x10000001, true},
        {0x10000001, 0x10000040, true},  // severity 1 needs no common category
        {0x10000001, 0x20000001, false},
        {0x20000004, 0x20000004, true},
        {0x20000004, 0x20000001, false},
        {0x20000004, 0x10000001, true},
        {0x20000004, 0x30000004, false},
        {0x30003FFF, 0x30002000, true},
        {0x30003FFF, 0x30004000, false},
        {0x30000000, 0x30000001, false},
        {0x00000000, 0x00000000, true},
    };
    // Passes takes the message level first and the option second, the reverse of the struct's
    // order.
    for (const Case& c : cases)
        EXPECT_EQ(CClientLog::Passes(c.level, c.option), c.passes) << std::hex << c.option << " " << c.level;
}

TEST(LogFormat, PrefixAndHeader) {
    SYSTEMTIME t = {};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 4;
    t.wMilliseconds = 12;
    // The process id is padded to five digits, the second number (here 123456) is printed without
    // truncation, milliseconds take three digits and two spaces end the prefix.
    EXPECT_STREQ(CClientLog::FormatPrefix(42, 123456, t), "00042 123456 2024/03/07 09:05:04.012  ");
    EXPECT_STREQ(CClientLog::FormatHeader(t, "C:\\p\\x.exe", 7, 8),
                 "2024/03/07 09:05:04.012 Log file opened by C:\\p\\x.exe, PID=00007, TID=00008\r\n");
}

// The expected text is FormatMessageA's system text for code 5, so the check holds in any system
// language.
TEST(FormatErrorMsg, SystemText) {
    char* system = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, 5, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&system), 0,
                   nullptr);
    ASSERT_NE(system, nullptr);
    CStringA message;
    RzUtilsFormatErrorMsg(5, &message);
    EXPECT_EQ(std::string(message), std::string(" error = 5: ") + system);
    LocalFree(system);
    // The code is printed as a signed decimal: 0xE0001234 is 3,758,101,044, minus 2^32 gives
    // -536866252, and nothing follows when the system has no text.
    RzUtilsFormatErrorMsg(0xE0001234, &message);  // no system text
    EXPECT_STREQ(message, " error = -536866252: ");
}

// Both numbers of a written line must be exactly five digits, so the thread id is expected to fit
// in five.
const char kLinePattern[] = R"(\d{5} \d{5} \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}  )";
const char kHeaderPattern[] =
    R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} Log file opened by .*\\common_log_tests\.exe, PID=\d{5}, TID=\d{5})";

class ClientLogFile : public corvtest::ConfigTest {
protected:
    // Restarts logging beside the program, so later tests do not keep writing into this test's
    // scratch file.
    ~ClientLogFile() override { corvtest::LogBesideProgram(); }
    ScratchFolder m_scratch{"log"};
};

TEST_F(ClientLogFile, LevelFilterAndLineFormat) {
    struct Case {
        CorvLogLevel option;
        std::vector<CorvLogLevel> written, dropped;
    } cases[] = {
        {0x10000001, {0x00000001, 0x10000001, 0x10000800}, {0x20000001, 0x30000001}},
        {0x20000004, {0x00000001, 0x20000004, 0x10000001}, {0x20000001, 0x30000004}},
        {1, {0x00000001, 0x30000001, 0x30002000, 0x20000400}, {0x30004000}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // The option is set before RzUtilsStartLogging, where it takes effect for the new file.
        user.SetDWORD("LogLevel", c.option);
        std::string path = m_scratch / ("level" + std::to_string(++n) + "\\client.log");
        RzUtilsStartLogging(path.c_str());
        std::vector<CorvLogLevel> all = c.written;
        all.insert(all.end(), c.dropped.begin(), c.dropped.end());
        // Every message is formatted printf style, "%%" becoming one "%"; the dropped levels
        // follow the written ones, so the written lines keep their order.
        for (CorvLogLevel level : all) RzUtilsLog(level, "level %08lx %s %d%%", level, "text", 7);

        std::vector<std::string> lines = Lines(ReadFile(path));
        // One header line when the file opens, then exactly one line per written level.
        ASSERT_EQ(lines.size(), c.written.size() + 1);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(kHeaderPattern))) << lines[0];
        for (size_t i = 0; i < c.written.size(); ++i) {
            char message[64];
            snprintf(message, sizeof message, "level %08lx text 7%%", c.written[i]);
            EXPECT_TRUE(std::regex_match(lines[i + 1], std::regex(std::string(kLinePattern) + message)))
                << lines[i + 1];
        }
        // The prefix starts with this process's id, padded to five digits and followed by a space.
        char pid[16];
        snprintf(pid, sizeof pid, "%05lu ", GetCurrentProcessId());
        EXPECT_EQ(lines[1].compare(0, 6, pid), 0) << lines[1];
    }
}

TEST_F(ClientLogFile, RestartMovesToTheNewFileAndReleasesTheOld) {
    user.SetDWORD("LogLevel", 1);
    std::string first = m_scratch / "first.log", second = m_scratch / "second.log";
    RzUtilsStartLogging(first.c_str());
    RzUtilsLog(0x10000001, "to the first");
    RzUtilsStartLogging(second.c_str());
    RzUtilsLog(0x10000001, "to the second");
    EXPECT_EQ(ReadFile(first).find("to the second"), std::string::npos);
    EXPECT_NE(ReadFile(second).find("to the second"), std::string::npos);
    // DeleteFileA succeeds only once restarting has closed the first file.
    EXPECT_TRUE(DeleteFileA(first.c_str())) << "the first file is still open: " << GetLastError();
}

TEST_F(ClientLogFile, ErrorLinesPerformanceLinesAndLongMessages) {
    user.SetDWORD("LogLevel", 1);
    std::string path = m_scratch / "errors.log";
    RzUtilsStartLogging(path.c_str());
    // RzUtilsLogError returns its first argument and writes the formatted message with " failed;"
    // and the RzUtilsFormatErrorMsg text for that code.
    EXPECT_EQ(RzUtilsLogError(5, 0x10, "Opening %s", "the file"), 5u);
    // LogPerf writes its text without formatting, so "%s %d" appears as written.
    LogPerf("50% done %s %d");
    std::string big(70000, 'b');
    // A message is cut to 65,535 characters, as the two finds below check.
    RzUtilsLog(0, "%s", big.c_str());
    RzUtilsLog(0, nullptr);
    // "%ls" and "%S" both take wide strings here.
    RzUtilsLog(0, "%ls and %S", L"wide", L"also");
    // GCC's ms_printf check does not know %ws, but msvcrt, which formats the line, does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    RzUtilsLog(0, "%ws then %d", L"msvcrt", 3);
#pragma GCC diagnostic pop

    CStringA error;
    RzUtilsFormatErrorMsg(5, &error);
    std::string text = ReadFile(path);
    // Each expected text starts after the two spaces of the prefix and ends with CRLF.
    EXPECT_NE(text.find(std::string("  Opening the file failed;") + error.GetString() + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("  50% done %s %d\r\n"), std::string::npos);
    EXPECT_NE(text.find("  " + std::string(65535, 'b') + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(65536, 'b')), std::string::npos);
    EXPECT_NE(text.find("  wide and also\r\n"), std::string::npos);
    EXPECT_NE(text.find("  msvcrt then 3\r\n"), std::string::npos);
}

}  // namespace
