// The client log across processes: each CorvLogWriter child loads CorvCli.dll afresh, so its log
// starts from the configuration as every Corvanelink process's log does.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RegistrySandbox.h"
#include "RzUtils.h"
#include "LogText.h"
#include "TestFolder.h"

namespace {

using corvtest::Lines;
using corvtest::ReadFile;

using corvtest::ScratchFolder;

// Initialised during static initialisation, before any test of this file runs.
const bool g_log = corvtest::LogBesideProgram();

// A log line is a five-digit field, another five-digit field, a date, a time with milliseconds,
// two blanks and then the message. Group 1 is the first field, which the tests compare with the
// PID of a header line. Group 2 is the message.
const char kLinePattern[] = R"((\d{5}) \d{5} \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}  (.*))";
// Only a header written for CorvLogWriter.exe matches. Group 1 captures its PID, so each writer
// process can be told apart.
const char kHeaderPattern[] =
    R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} Log file opened by .*\\CorvLogWriter\.exe, PID=(\d{5}), TID=\d{5})";

// Used as the deleter of Handle. unique_ptr calls it only for a non-null handle, so an empty
// Handle closes nothing.
struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
typedef std::unique_ptr<void, HandleCloser> Handle;

// Starts CorvLogWriter with the arguments in the folder given; returns its process handle.
Handle StartWriter(const std::string& args, const std::string& folder = corvtest::ProgramFolder()) {
    std::string command = "\"" + corvtest::ProgramFolder() + "\\CorvLogWriter.exe\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into the command-line buffer, so it gets the string's own mutable
    // storage rather than a literal.
    EXPECT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        << command;
    // When the start fails, hProcess stays null and an empty Handle is returned. Finish then fails
    // on it.
    if (!pi.hProcess) return Handle();
    // Only the process handle is waited on, so the thread handle is closed at once.
    CloseHandle(pi.hThread);
    return Handle(pi.hProcess);
}

// Fails the test if the process handle is empty, if the child runs longer than 60000 ms, or if it
// exits with a nonzero code.
void Finish(const Handle& process) {
    ASSERT_TRUE(process);
    ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed GetExitCodeProcess still fails the expectation.
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
}

void RunWriter(const std::string& args, const std::string& folder = corvtest::ProgramFolder()) {
    Finish(StartWriter(args, folder));
}

// headerPids keeps headers in file order. messagesByPid groups messages by the first field of each
// line. malformed collects every line that matches neither pattern.
struct ParsedLog {
    std::vector<std::string> headerPids;
    std::map<std::string, std::vector<std::string>> messagesByPid;
    std::vector<std::string> malformed;
};

// The header pattern is tried first. A line that fits neither pattern goes to malformed rather
// than being dropped, so torn or mixed lines show up in the tests.
ParsedLog Parse(const std::string& path) {
    ParsedLog log;
    std::regex header(kHeaderPattern), line(kLinePattern);
    for (const std::string& text : Lines(ReadFile(path))) {
        std::smatch m;
        if (std::regex_match(text, m, header))
            log.headerPids.push_back(m[1]);
        else if (std::regex_match(text, m, line))
            log.messagesByPid[m[1]].push_back(m[2]);
        else
            log.malformed.push_back(text);
    }
    return log;
}

class LogProcesses : public corvtest::ConfigTest {
protected:
    ScratchFolder m_scratch{"processes"};
};

// No LogLevel is set here, yet the writer is asked for more lines than it writes: only the two
// lines at level 00000001 are expected, both from one process. The first argument is "-", and the
// path comes from LogFile.
TEST_F(LogProcesses, WithoutLogLevelOnlyErrorLinesAreWritten) {
    // The folder of the log does not exist yet: the first error line creates it.
    std::string path = m_scratch / "new\\folder\\client.log";
    user.SetString("LogFile", path);
    RunWriter("- 2 1 10000001 20000001");
    ParsedLog log = Parse(path);
    EXPECT_EQ(log.headerPids.size(), 1u);
    ASSERT_EQ(log.messagesByPid.size(), 1u);
    const auto& messages = log.messagesByPid.begin()->second;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(std::regex_match(messages[0], std::regex(R"(writer \d+ line 0 level 00000001)"))) << messages[0];
    EXPECT_TRUE(std::regex_match(messages[1], std::regex(R"(writer \d+ line 1 level 00000001)"))) << messages[1];
    // The PID in the header must equal the first field of the message lines.
    EXPECT_EQ(log.headerPids[0], log.messagesByPid.begin()->first);
    EXPECT_TRUE(log.malformed.empty());
}

TEST_F(LogProcesses, LogLevelOfTheUserHiveIsReadAtTheStart) {
    std::string path = m_scratch / "levels.log";
    user.SetString("LogFile", path);
    user.SetDWORD("LogLevel", 0x20000004);
    machine.SetDWORD("LogLevel", 1);  // not read: the option is per user
    // With user LogLevel 0x20000004, the expected levels are 00000001, 20000004 and 10000001, in
    // that order. Lines at 20000001 and 30000004 must be absent.
    RunWriter("- 1 1 20000004 20000001 10000001 30000004");
    ParsedLog log = Parse(path);
    ASSERT_EQ(log.messagesByPid.size(), 1u);
    std::vector<std::string> levels;
    // The last eight characters of each message are its level in hex.
    for (const std::string& m : log.messagesByPid.begin()->second) levels.push_back(m.substr(m.size() - 8));
    EXPECT_EQ(levels, (std::vector<std::string>{"00000001", "20000004", "10000001"}));
}

TEST_F(LogProcesses, TwoProcessesAppendToOneFile) {
    std::string path = m_scratch / "shared.log";
    user.SetDWORD("LogLevel", 1);
    const int kRounds = 300;
    // Error lines are flushed one by one, the others are not; both kinds must come out whole.
    std::string args = "\"" + path + "\" " + std::to_string(kRounds) + " 1 30000008";
    // Both writers start before either is waited on, so they run at the same time on the same
    // file.
    Handle first = StartWriter(args), second = StartWriter(args);
    Finish(first);
    Finish(second);

    ParsedLog log = Parse(path);
    // The streamed message is only evaluated when the expectation fails, so malformed[0] is read
    // only when it exists.
    EXPECT_TRUE(log.malformed.empty()) << log.malformed.size() << " malformed, first: " << log.malformed[0];
    ASSERT_EQ(log.headerPids.size(), 2u);
    EXPECT_NE(log.headerPids[0], log.headerPids[1]);
    ASSERT_EQ(log.messagesByPid.size(), 2u);
    for (const auto& writer : log.messagesByPid) {
        SCOPED_TRACE(writer.first);
        // Each round yields two lines, so each writer must contribute 2 × 300 = 600 lines.
        EXPECT_EQ(writer.second.size(), 2u * kRounds);
        EXPECT_TRUE(writer.first == log.headerPids[0] || writer.first == log.headerPids[1]);
        // Each process's own lines keep their order.
        for (int i = 0; i < kRounds; ++i) {
            // The level-1 line of round i sits at the even index 2*i; for round 5 that is index
            // 10.
            const std::string& line = writer.second[2 * i];
            EXPECT_NE(line.find(" line " + std::to_string(i) + " level 00000001"), std::string::npos) << line;
        }
    }
}

TEST_F(LogProcesses, PathsWithoutAFolderGiveNoLog) {
    user.SetDWORD("LogLevel", 1);
    user.SetString("LogFile", "corvbare.log");
    // The child's working directory is the scratch folder, so a bare name would land there if it
    // were used.
    RunWriter("- 1 1", m_scratch.path());
    EXPECT_EQ(GetFileAttributesA((m_scratch / "corvbare.log").c_str()), INVALID_FILE_ATTRIBUTES);

    // A file directly in a drive's root has no usable folder part either.
    const std::string root = m_scratch.path().substr(0, 3) + "corv-root-test.log";
    // The file must be absent beforehand, or the check after the run would prove nothing.
    ASSERT_EQ(GetFileAttributesA(root.c_str()), INVALID_FILE_ATTRIBUTES);
    RunWriter("\"" + root + "\" 1 1");
    EXPECT_EQ(GetFileAttributesA(root.c_str()), INVALID_FILE_ATTRIBUTES);
    // Removes the file in case the writer created it after all.
    DeleteFileA(root.c_str());
}

// The client log in the user's application-data folder, put back as it was afterwards.
class DefaultLogFile : public corvtest::ConfigTest {
protected:
    // Records whether the company folder and the log exist, and keeps the log's bytes, so that the
    // destructor can restore the previous state.
    DefaultLogFile() {
        char folder[MAX_PATH] = {};
        SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
        m_company = std::string(folder) + "\\DOV Services";
        m_path = m_company + "\\Corvanelink\\CorvCli.log";
        m_companyExisted = GetFileAttributesA(m_company.c_str()) != INVALID_FILE_ATTRIBUTES;
        m_existed = GetFileAttributesA(m_path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (m_existed) m_saved = ReadFile(m_path);
    }
    // An existing log is rewritten byte for byte with its saved contents, and its folders are left
    // alone. Otherwise the new file is deleted.
    ~DefaultLogFile() override {
        if (m_existed) {
            std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
            out << m_saved;
            return;
        }
        DeleteFileA(m_path.c_str());
        // RemoveDirectoryA fails on a folder that is not empty, so other files keep it in place.
        RemoveDirectoryA((m_company + "\\Corvanelink").c_str());  // only when this test made it
        if (!m_companyExisted) RemoveDirectoryA(m_company.c_str());
    }
    std::string m_company;
    bool m_companyExisted = false;
    std::string m_path;
    bool m_existed = false;
    std::string m_saved;
};

TEST_F(DefaultLogFile, ErrorLinesGoToTheClientLogInApplicationData) {
    // No LogFile is set, so the writer must fall back to the application-data log.
    RunWriter("- 1 800 10000800");
    std::string text = ReadFile(m_path);
    // Writing only appends, so the log can never shrink below what was saved.
    ASSERT_GE(text.size(), m_saved.size());
    // Only what this writer appended.
    std::vector<std::string> lines = Lines(text.substr(m_existed ? m_saved.size() : 0));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kHeaderPattern))) << lines[0];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, std::regex(kLinePattern))) << lines[1];
    EXPECT_TRUE(std::regex_match(std::string(m[2]), std::regex(R"(writer \d+ line 0 level 00000800)")));
}

}  // namespace
