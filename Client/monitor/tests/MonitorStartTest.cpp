// RzLaunch's start and end as a process: the configuration's boxes and dialog (answered by
// tools/uidriver in the monitor's process), and the clean-up when the monitor ends.
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <atlbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "MonitorTestSupport.h"

using namespace monitortest;

namespace {

// The start of a uidriver script that finds a dialog-class window with this title. The test
// appends the steps.
const char kBox[] = "window \"#32770\" \"Corvanelink Export Monitor\" ";
const char kScriptHostKey[] = "Software\\Microsoft\\Windows Script Host";
// The class id without braces, which are added where the registry path is built.
const char kRequestClass[] = "83B6B6FE-34BC-45D4-8248-1524BFB38668";  // CorvCli's Request

// Reads the whole file as bytes. A missing file gives an empty string.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates or truncates the file and writes the text as is.
void WriteFile(const std::string& path, const char* text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Wine answers a class whose library cannot be loaded by also starting the DLL surrogate for it
// (dllhost.exe /PROCESSID:{class}), which then never ends and holds the prefix; Windows starts
// none for a class without an AppID. Ends the surrogates of the test's shard.
void EndSurrogates() {
    // CHandle closes the snapshot on every path out of the function.
    ATL::CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot == INVALID_HANDLE_VALUE) {
        // Detach keeps the CHandle destructor from passing INVALID_HANDLE_VALUE to CloseHandle.
        snapshot.Detach();
        return;
    }
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        // Matches the image name without regard to case.
        if (_stricmp(entry.szExeFile, "dllhost.exe") != 0) continue;
        // A process that cannot be opened for terminate is skipped.
        ATL::CHandle surrogate(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (!surrogate) continue;
        TerminateProcess(surrogate, 0);
        // Waits up to 10 s for each terminated process to be gone before moving on.
        WaitForSingleObject(surrogate, 10000);
    }
}

class MonitorStartTest : public MonitorTest {};

// An unknown product code shows an error box. Once the box is answered with Return, the process
// ends with 1 and never creates its window.
TEST_F(MonitorStartTest, UnknownProductShowsTheBoxAndEndsWithOne) {
    user.SetString("DOVProduct", "Z");
    RzLaunch monitor("");
    // The script reads the box's text, presses Return and waits for the box to go.
    ProcessUiDriver driver(monitor.pid(), std::string(kBox) + "text -1 key return gone");
    EXPECT_EQ(monitor.Wait(60000), 1);
    ASSERT_EQ(driver.Finish(), 0) << ::testing::PrintToString(driver.lines());
    // The driver reports three lines, and the second one holds the box text.
    ASSERT_EQ(driver.lines().size(), 3u);
    EXPECT_EQ(driver.lines()[1],
              "text -1 The Corvanelink registry information is incomplete or corrupted; please re-install Corvanelink");
    EXPECT_EQ(FindMonitorWindow(RzLaunchPathW()), nullptr);
}

TEST_F(MonitorStartTest, MissingScriptHostShowsTheBoxAndStartsAnyway) {
    // Saves both Script Host key trees so they can be removed for the test.
    corvtest::SavedKeyTree machineKey(HKEY_LOCAL_MACHINE, kScriptHostKey), userKey(HKEY_CURRENT_USER, kScriptHostKey);
    machineKey.Remove();
    userKey.Remove();
    RzLaunch monitor("");
    ProcessUiDriver driver(monitor.pid(), std::string(kBox) + "text -1 key return gone");
    ASSERT_EQ(driver.Finish(), 0) << ::testing::PrintToString(driver.lines());
    ASSERT_EQ(driver.lines().size(), 3u);
    // rfind at position 0 is a prefix test, because the message continues after the embedded \n.
    EXPECT_EQ(driver.lines()[1].rfind(
                  "text -1 You must have \"Microsoft Windows Script\" installed to use this program.\\n", 0),
              0u)
        << driver.lines()[1];
    EXPECT_NE(WaitForMonitorWindow(), nullptr);
    EXPECT_TRUE(monitor.Running());
}

// An ExportDir that cannot exist opens the Select Export Directory dialog. The folder typed there
// is saved as REG_EXPAND_SZ with a trailing backslash and also published as UserAppDir.
TEST_F(MonitorStartTest, ExportDirectoryRepairedInTheDialogIsUsedAndPublished) {
    char file[MAX_PATH] = {};
    // GetTempFileNameA creates a file, so a path below it can never be a folder.
    GetTempFileNameA(exportDir.path().c_str(), "DOV", 0, file);
    user.SetString("ExportDir", std::string(file) + "\\sub\\");  // can never be a folder
    TempFolder chosen("chosen");
    // The folder is typed without its trailing backslash. The stored value checked below has it
    // again.
    const std::string entered = chosen.path().substr(0, chosen.path().size() - 1);

    RzLaunch monitor("");
    // Reads control 206, fills edit control 204 with the folder, clicks button 1 and waits for the
    // dialog to close.
    ProcessUiDriver driver(monitor.pid(), "window \"#32770\" \"Select Export Directory\" text 206 settext 204 \"" +
                                              entered + "\" click 1 gone");
    ASSERT_EQ(driver.Finish(), 0) << ::testing::PrintToString(driver.lines());
    ASSERT_NE(WaitForMonitorWindow(), nullptr);
    EXPECT_EQ(driver.lines()[1].rfind("text 206 The Export Directory specified by your Corvanelink configuration does "
                                      "not exist;",
                                      0),
              0u);
    EXPECT_EQ(user.Get("ExportDir").first, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(user.GetText("ExportDir"), chosen.path());
    EXPECT_EQ(corvtest::StringOf(HKEY_CURRENT_USER, "Software\\DOV\\RzClient", "UserAppDir"), chosen.path());
    StopMonitors();
    DeleteFileA(file);
}

TEST_F(MonitorStartTest, EndingDeletesEveryKeyFileAndTheHostedObjectsLogToTheMonitorsLog) {
    TempFolder logFolder("logs");
    user.SetString("LogFile", logFolder.path() + "CorvCli.log");
    // The per-user export directory lies in another user's profile: it goes at start, and the
    // hosted objects work in the machine's.
    char profile[MAX_PATH] = {};
    // The current user's profile folder, cut back below to the folder that holds all profiles.
    SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile);
    std::string profiles = profile;
    // Keeps the text up to and including the last backslash, which is the profiles root.
    profiles.resize(profiles.rfind('\\') + 1);
    user.SetString("ExportDir", profiles + "someoneelse\\Exports\\");
    machine.SetString("ExportDir", exportDir.path());
    // A file matching the key-file pattern, which must be deleted when the monitor ends.
    const std::string keyFile = exportDir.path() + "X6F9619FF-8B86-D011-B42D-00C04FC964FF.nr.xml";
    // An ordinary file that must survive the clean-up.
    const std::string other = exportDir.path() + "waiting.xml";
    WriteFile(keyFile, "<key/>");
    WriteFile(other, "<export/>");

    RzLaunch monitor("");
    ASSERT_NE(WaitForMonitorWindow(), nullptr);
    RzLaunch later("shutdown");
    EXPECT_EQ(later.Wait(30000), 0);
    EXPECT_EQ(monitor.Wait(30000), 0);

    // The per-user ExportDir pointing into another profile has been removed.
    EXPECT_FALSE(user.Has("ExportDir"));
    EXPECT_FALSE(Exists(keyFile)) << "every request key file goes when the window goes";
    EXPECT_TRUE(Exists(other));
    const std::string log = ReadFileText(logFolder.path() + "RzLaunch.log");
    EXPECT_NE(log.find("delete: " + keyFile), std::string::npos) << "the script object logs into RzLaunch.log\n"
                                                                  << log;
    EXPECT_FALSE(Exists(logFolder.path() + "CorvCli.log")) << "nothing of the process goes to the client log";
    DeleteFileA((logFolder.path() + "RzLaunch.log").c_str());
    DeleteFileA(other.c_str());
}

TEST_F(MonitorStartTest, ObjectThatCannotBeCreatedShowsItsBoxAndLeavesTheKeyFiles) {
    // The request object's class points at a library that does not exist, for this test only.
    const std::string classKey =
        std::string("Software\\Classes\\CLSID\\{") + kRequestClass + "}\\InprocServer32";
    corvtest::SavedKeyTree server(HKEY_LOCAL_MACHINE, classKey);
    // Sets the default value of InprocServer32 to a library that is not there, so creating the
    // object fails.
    server.SetString("", nullptr, "C:\\nowhere\\CorvCli.dll");
    const std::string keyFile = exportDir.path() + "L6F9619FF-8B86-D011-B42D-00C04FC964FF.nr.xml";
    WriteFile(keyFile, "<key/>");

    RzLaunch monitor("");
    ProcessUiDriver driver(monitor.pid(), std::string(kBox) + "text -1 key return gone");
    // The box about the object does not change the exit code, which stays 0.
    EXPECT_EQ(monitor.Wait(60000), 0);
    ASSERT_EQ(driver.Finish(), 0) << ::testing::PrintToString(driver.lines());
    ASSERT_EQ(driver.lines().size(), 3u);
    EXPECT_EQ(driver.lines()[1], "text -1 Unable to create CorvCli.Request COM object");
    EXPECT_EQ(FindMonitorWindow(RzLaunchPathW()), nullptr);
    // The key file stays, because no window was created.
    EXPECT_TRUE(Exists(keyFile)) << "a window that was never created cleans nothing up";
    DeleteFileA(keyFile.c_str());
    // Runs last, after the monitor has ended.
    EndSurrogates();
}

}  // namespace
