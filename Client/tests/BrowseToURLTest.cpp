// BrowseToURL's ways of opening a URL, each run in a fresh BrowseCaller process (the Windows
// version and Internet Explorer's path are read once per process), with recorder programs in
// place of the browsers: EdgeRecorder.exe as the "microsoft-edge" protocol's handler and
// IERecorder.exe as Internet Explorer's registered path. Wine's ieframe.dll has no IELaunchURL,
// so the protected-mode attempt always fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RegistryKeys.h"
#include "RegistrySandbox.h"
#include "TestFolder.h"
#include "TestFiles.h"

namespace {

using corvtest::ProgramFolder;

// BrowseToURL's process-creation path starts whatever program this key's default value names;
// PointIEAt writes that value, so IERecorder.exe stands in for Internet Explorer.
const char kIEAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
// The query and fragment let the tests check that logging stops at the path: every logged line
// must show kLoggedURL, which is this URL cut before "?".
const char kURL[] = "http://localhost/page?key=SECRET#frag";
const char kLoggedURL[] = "http://localhost/page";

// A file that cannot be opened gives an empty string, so Browse reports an empty log when
// BrowseCaller wrote none.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The recorders end lines with "\n" alone, so getline leaves no "\r" behind and the lines compare
// exactly; a last line without a newline still counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// hr is BrowseCaller's exit code, which is the HRESULT; it is kept as a DWORD, so the tests
// compare it against static_cast<DWORD> values.
struct Outcome {
    DWORD hr = 0;
    std::string log;
};

class BrowseToURL : public corvtest::ConfigTest {
protected:
    // Each test starts with the IE path pointing at IERecorder and with no "microsoft-edge" class,
    // so the Edge route only runs where a test calls RegisterEdgeHandler.
    void SetUp() override {
        user.SetDWORD("LogLevel", 1);  // every line
        PointIEAt(m_ieRecorder);
        m_edge.Remove();
    }

    // The empty subkey with a null value name writes the key's default value.
    void PointIEAt(const std::string& program) { m_ie.SetString("", nullptr, program); }

    // The empty "URL Protocol" value marks the class as a URL protocol; the quoted "%1" hands the
    // whole "microsoft-edge:..." link to EdgeRecorder as one argument.
    void RegisterEdgeHandler() {
        m_edge.SetString("", nullptr, "URL:microsoft-edge");
        m_edge.SetString("", "URL Protocol", "");
        m_edge.SetString("shell\\open\\command", nullptr, "\"" + m_edgeRecorder + "\" \"%1\"");
    }

    // Runs BrowseToURL in a new process; returns its HRESULT and the log it wrote.
    Outcome Browse(const std::string& url) {
        // Outputs and the log from an earlier run are deleted first; otherwise an old file would
        // satisfy RecordOf's wait at once.
        for (const char* name : {"EdgeRecorder", "IERecorder"}) DeleteFileA(OutputOf(name).c_str());
        const std::string log = ProgramFolder() + "\\BrowseCaller.log";
        DeleteFileA(log.c_str());
        // BrowseCaller is started from this process and inherits these variables, and its main
        // reads them.
        SetEnvironmentVariableA("CORV_BROWSE_URL", url.c_str());
        SetEnvironmentVariableA("CORV_BROWSE_LOG", log.c_str());
        Outcome outcome;
        outcome.hr = corvtest::RunProgram("\"" + ProgramFolder() + "\\BrowseCaller.exe\"");
        outcome.log = ReadFile(log);
        return outcome;
    }

    // What a recorder wrote: its command line, then its arguments; empty when it never ran.
    static std::vector<std::string> RecordOf(const std::string& name, DWORD timeoutMs = 20000) {
        const std::string path = OutputOf(name);
        // The recorder can start after BrowseCaller has exited, so the file is polled in 50 ms
        // steps: 20000 ms gives 400 checks, 500 ms gives 10. The recorder renames a finished temp
        // file into place, so a file that exists is complete.
        for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
            if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return Lines(ReadFile(path));
            Sleep(50);
        }
        return {};
    }

    // The recorder applies the same ShardRecord to its own path without the extension, so both
    // sides name the same file.
    static std::string OutputOf(const std::string& name) { return corvtest::ShardRecord(ProgramFolder() + "\\" + name); }

    const std::string m_edgeRecorder = ProgramFolder() + "\\EdgeRecorder.exe";
    const std::string m_ieRecorder = ProgramFolder() + "\\IERecorder.exe";
    corvtest::SavedKeyTree m_ie{HKEY_LOCAL_MACHINE, kIEAppPath};
    corvtest::SavedKeyTree m_edge{HKEY_CLASSES_ROOT, "microsoft-edge"};
};

// ShellExecuteEx on the prefixed link succeeds, so no createprocess line may follow; the log shows
// the caller name and the URL without its query.
TEST_F(BrowseToURL, AnEdgeHandlerOpensTheLinkFromVistaOn) {
    RegisterEdgeHandler();
    Outcome outcome = Browse(kURL);
    EXPECT_EQ(outcome.hr, static_cast<DWORD>(S_OK));
    std::vector<std::string> record = RecordOf("EdgeRecorder");
    ASSERT_EQ(record.size(), 2u) << outcome.log;
    EXPECT_EQ(record[1], std::string("microsoft-edge:") + kURL);
    EXPECT_TRUE(Contains(outcome.log, std::string("BrowseToURL(BrowseCaller, ") + kLoggedURL + ")")) << outcome.log;
    EXPECT_TRUE(Contains(outcome.log, "BrowseToURL ShellExecuteEx() success")) << outcome.log;
    EXPECT_FALSE(Contains(outcome.log, "createprocess")) << outcome.log;
}

// Here ShellExecuteEx fails and IELaunchURL returns E_NOTIMPL before the fallback runs, and the
// log shows all three steps in turn.
TEST_F(BrowseToURL, WithoutAHandlerInternetExplorerIsStartedByPath) {
    Outcome outcome = Browse(kURL);
    EXPECT_EQ(outcome.hr, static_cast<DWORD>(S_OK));
    std::vector<std::string> record = RecordOf("IERecorder");
    ASSERT_EQ(record.size(), 2u) << outcome.log;
    EXPECT_EQ(record[0], "\"" + m_ieRecorder + "\" " + kURL);
    EXPECT_EQ(record[1], kURL);
    const std::string& log = outcome.log;
    EXPECT_TRUE(Contains(log, std::string("BrowseToURL ShellExecuteEx(") + kLoggedURL + ") failed;")) << log;
    EXPECT_TRUE(Contains(log, std::string("BrowseToURL IELaunchURL(") + kLoggedURL + ") failed, hr=0x80004001"))
        << log;
    // The log gives the application name, then the command line of the quoted path and the URL;
    // the "\r\n" right after the path shows that nothing of the query follows.
    EXPECT_TRUE(Contains(log, "BrowseToURL - createprocess: " + m_ieRecorder + " \"" + m_ieRecorder + "\" " +
                                  kLoggedURL + "\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "BrowseToURL created process ID ")) << log;
    // Neither query nor fragment reaches the log.
    EXPECT_FALSE(Contains(log, "SECRET")) << log;
    EXPECT_FALSE(Contains(log, "frag")) << log;
}

// The expected argument shows blanks, quotes and the tab percent-encoded ("1 2\t3" becomes
// "1%202%093"), so CommandLineToArgvW finds nothing to split or unquote.
TEST_F(BrowseToURL, AURLWithBlanksAndQuotesReachesInternetExplorerAsOneArgument) {
    Outcome outcome = Browse("http://localhost/a b\"c\"?q=1 2\t3");
    EXPECT_EQ(outcome.hr, static_cast<DWORD>(S_OK));
    std::vector<std::string> record = RecordOf("IERecorder");
    ASSERT_EQ(record.size(), 2u) << outcome.log;
    EXPECT_EQ(record[1], "http://localhost/a%20b%22c%22?q=1%202%093");
}

// Under "winxp", BrowseToURL goes straight to CreateProcess, even with an Edge handler registered.
TEST_F(BrowseToURL, BeforeVistaInternetExplorerIsStartedAtOnce) {
    // Wine's version setting for BrowseCaller.exe alone: tests running beside this one keep theirs.
    corvtest::SavedKeyTree appDefaults(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults");
    appDefaults.SetString("BrowseCaller.exe", "Version", "winxp");
    RegisterEdgeHandler();
    Outcome outcome = Browse(kURL);
    EXPECT_EQ(outcome.hr, static_cast<DWORD>(S_OK));
    std::vector<std::string> record = RecordOf("IERecorder");
    ASSERT_EQ(record.size(), 2u) << outcome.log;
    EXPECT_EQ(record[1], kURL);
    EXPECT_FALSE(Contains(outcome.log, "ShellExecuteEx")) << outcome.log;
    EXPECT_FALSE(Contains(outcome.log, "IELaunchURL")) << outcome.log;
    EXPECT_TRUE(Contains(outcome.log, "BrowseToURL - createprocess: ")) << outcome.log;
}

// The HRESULT is the Win32 error of CreateProcess, wrapped by HRESULT_FROM_WIN32.
TEST_F(BrowseToURL, WithoutInternetExplorerTheProcessCreationErrorIsTheResult) {
    // A registered path to nothing.
    const std::string missing = ProgramFolder() + "\\missing-iexplore.exe";
    PointIEAt(missing);
    Outcome outcome = Browse(kURL);
    EXPECT_EQ(outcome.hr, static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    EXPECT_TRUE(Contains(outcome.log, "BrowseToURL CreateProcess(" + missing + " \"" + missing + "\" " + kLoggedURL +
                                          ") failed;"))
        << outcome.log;

    // No registered path at all: the error of starting the empty program name.
    m_ie.Remove();
    // The expected code comes from repeating the same CreateProcessA call with an empty
    // application name, so the test does not depend on which error Wine picks.
    outcome = Browse(kURL);
    std::string commandLine = std::string("\"\" ") + kURL;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_FALSE(CreateProcessA("", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    DWORD expected = GetLastError();
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(outcome.hr, static_cast<DWORD>(HRESULT_FROM_WIN32(expected)));
    // The short wait is used because nothing is supposed to start.
    EXPECT_EQ(RecordOf("IERecorder", 500).size(), 0u);
}

}  // namespace
