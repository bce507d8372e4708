// The configuration check in this process, against the real registry and file system: the
// per-user export-directory override, the published values, the polling flag, and bad settings
// (with the dialog and boxes answered by tools/uidriver).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "MonitorProcess.h"
#include "MonitorTestSupport.h"
#include "RzUtils.h"
#include "UiDriver.h"
#include "ValidateConfiguration.h"

using monitortest::TempFolder;

namespace {

// The key the check publishes to lies inside the HKCU "Software\DOV" tree that m_savedPublished
// saves and restores.
const char kPublished[] = "Software\\DOV\\RzClient";
// kDialog selects the export-directory dialog. kFailureBox reads the box's text, presses Return
// and waits until it is gone; the driver's line for the text step is what kFailureText is compared
// with.
const char kDialog[] = "window \"#32770\" \"Select Export Directory\" ";
const char kFailureBox[] =
    "window \"#32770\" \"Corvanelink Export Monitor\" text -1 key return gone";
const char kFailureText[] =
    "text -1 The Corvanelink registry information is incomplete or corrupted; please re-install Corvanelink";

// The result is an empty string when the folder cannot be found, since the buffer starts zeroed.
std::string ProfileFolder() {
    char profile[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile);
    return profile;
}

class ValidateConfigurationTest : public corvtest::ConfigTest {
protected:
    // The export directory is re-read before and after each test, so no test's value carries into
    // another.
    void SetUp() override { RzUtilsRefreshExportDir(); }
    void TearDown() override { RzUtilsRefreshExportDir(); }

    std::string Published(const char* name) { return corvtest::StringOf(HKEY_CURRENT_USER, kPublished, name); }
    std::string ExportDir() {
        CStringA dir;
        RzUtilsGetExportDir(&dir, true);
        return dir.GetString();
    }
    // Runs the check while the driver answers what it shows; the driver's lines.
    bool CheckWithDriver(const std::string& steps, std::vector<std::string>* pLines, DWORD* pElapsedMs = nullptr) {
        corvtest::UiDriver driver(steps);
        const DWORD start = GetTickCount();
        bool ok = ValidateConfiguration();
        if (pElapsedMs) *pElapsedMs = GetTickCount() - start;
        EXPECT_EQ(driver.Finish(), 0);
        *pLines = driver.lines();
        return ok;
    }

    corvtest::SavedKeyTree m_savedPublished{HKEY_CURRENT_USER, "Software\\DOV"};
    TempFolder exportDir;
};

TEST_F(ValidateConfigurationTest, PublishesLaunchCommandAndExportDirectory) {
    user.SetString("DOVProduct", "A");
    user.SetString("ExportDir", exportDir.path());
    // The REG_EXPAND_SZ command must be published expanded, with %windir% resolved, replacing the
    // stale "old".
    machine.SetString("ZEPLaunchCMD", "%windir%\\RzLaunch.exe", REG_EXPAND_SZ);
    m_savedPublished.SetString("RzClient", "ZEPLaunchCMD", "old");

    ASSERT_TRUE(ValidateConfiguration());
    char windir[MAX_PATH] = {};
    GetEnvironmentVariableA("windir", windir, MAX_PATH);
    EXPECT_EQ(Published("ZEPLaunchCMD"), std::string(windir) + "\\RzLaunch.exe");
    EXPECT_EQ(Published("UserAppDir"), exportDir.path());
    EXPECT_EQ(TheMonitor().productCode, 'A');
    CStringA appData;
    RzUtilsGetCorvAppDataDir(&appData);
    EXPECT_EQ(TheMonitor().appDataDir, appData);
}

// A per-user ExportDir survives only inside the user's own profile. When it equals the machine's
// value or lies in another user's profile it is deleted, and the machine's folder is used and
// published instead.
TEST_F(ValidateConfigurationTest, PerUserExportDirectoryOverride) {
    const std::string profile = ProfileFolder();
    // This is the profile's parent with its backslash: "C:\Users\me" gives "C:\Users\".
    const std::string profiles = profile.substr(0, profile.rfind('\\') + 1);
    TempFolder ownFolder("own");  // the temporary folder lies in the own profile
    // The own-profile row depends on the temporary folder lying under the profile.
    ASSERT_EQ(_strnicmp(ownFolder.path().c_str(), profile.c_str(), profile.size()), 0) << ownFolder.path();
    struct Case {
        const char* what;
        std::string userValue;
        bool kept;
    } cases[] = {
        {"the machine's own value", exportDir.path(), false},
        {"another user's profile", profiles + "someoneelse\\Exports\\", false},
        {"the own profile", ownFolder.path(), true},
    };
    for (const Case& c : cases) {
        machine.SetString("DOVProduct", "A");
        machine.SetString("ExportDir", exportDir.path());
        user.SetString("ExportDir", c.userValue);
        RzUtilsRefreshExportDir();

        ASSERT_TRUE(ValidateConfiguration()) << c.what;
        EXPECT_EQ(user.Has("ExportDir"), c.kept) << c.what;
        const std::string inUse = c.kept ? c.userValue : exportDir.path();
        EXPECT_EQ(ExportDir(), inUse) << c.what << ": the process reads the registry again";
        EXPECT_EQ(Published("UserAppDir"), inUse) << c.what << ": published after the check";
    }
}

// The folder must be created together with its missing parent. RemoveDirectoryA removes only empty
// folders, so b goes before a, and TempFolder deletes only files.
TEST_F(ValidateConfigurationTest, CreatesAMissingExportDirectoryWithItsParents) {
    const std::string nested = exportDir.path() + "a\\b\\";
    user.SetString("DOVProduct", "B");
    user.SetString("ExportDir", nested);
    ASSERT_TRUE(ValidateConfiguration());
    const DWORD attributes = GetFileAttributesA(nested.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryA((exportDir.path() + "a\\b").c_str());
    RemoveDirectoryA((exportDir.path() + "a").c_str());
}

// Polling is on for C unless a DWORD TestFlags holds 0x20, on for D even then and for E, and off
// for A and S. A text "32" is not read as the flags.
TEST_F(ValidateConfigurationTest, PollingByProductAndTestFlags) {
    struct Case {
        const char* product;
        DWORD testFlags;
        bool flagsAsText;
        bool polling;
    } cases[] = {
        {"A", 0, false, false}, {"C", 0, false, true},  {"C", 0x20, false, false},
        {"C", 0x20, true, true},  // a text is not the test flags
        {"D", 0x20, false, true}, {"E", 0, false, true}, {"S", 0, false, false},
    };
    for (const Case& c : cases) {
        user.SetString("DOVProduct", c.product);
        user.SetString("ExportDir", exportDir.path());
        if (c.flagsAsText)
            user.SetString("TestFlags", "32");
        else
            user.SetDWORD("TestFlags", c.testFlags);
        RzUtilsRefreshExportDir();
        ASSERT_TRUE(ValidateConfiguration()) << c.product;
        EXPECT_EQ(TheMonitor().pollingEnabled, c.polling) << c.product << " flags " << c.testFlags;
    }
}

TEST_F(ValidateConfigurationTest, SoftwareTypeSwIsTheSsoProductWithoutExportDirectoryCheck) {
    user.SetString("CVLSoftwareType", "sw");
    char file[MAX_PATH] = {};
    // With 0 as its number, GetTempFileNameA creates the file, so ExportDir names a file and would
    // fail any check.
    GetTempFileNameA(exportDir.path().c_str(), "DOV", 0, file);
    user.SetString("ExportDir", file);  // unusable, but never looked at
    EXPECT_TRUE(ValidateConfiguration());
    EXPECT_EQ(TheMonitor().productCode, 'S');
    DeleteFileA(file);
}

TEST_F(ValidateConfigurationTest, UnknownProductFailsWithTheBox) {
    user.SetString("DOVProduct", "Z");
    std::vector<std::string> lines;
    EXPECT_FALSE(CheckWithDriver(kFailureBox, &lines));
    ASSERT_EQ(lines.size(), 3u);
    // The failure box's text is the second of the driver's three lines.
    EXPECT_EQ(lines[1], kFailureText);
}

TEST_F(ValidateConfigurationTest, UnusableExportDirectoryAsksAtOnceAndFailsWhenClosed) {
    char file[MAX_PATH] = {};
    GetTempFileNameA(exportDir.path().c_str(), "DOV", 0, file);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    struct Case {
        const char* what;
        std::string value;
    } cases[] = {
        {"a file", std::string(file) + "\\"},
        {"an unexpandable variable", "%CORV_NO_SUCH_VARIABLE%\\Exports\\"},
        {"300 characters", exportDir.path() + std::string(300 - exportDir.path().size() - 1, 'x') + "\\"},
    };
    for (const Case& c : cases) {
        user.SetString("DOVProduct", "A");
        user.SetString("ExportDir", c.value);
        RzUtilsRefreshExportDir();
        std::vector<std::string> lines;
        DWORD elapsed = 0;
        // Each bad value opens the selection dialog with the "missing" reason in control 206.
        // Closing it from the system menu leads to the failure box, giving six lines in all.
        EXPECT_FALSE(CheckWithDriver(std::string(kDialog) + "text 206 sysclose gone " + kFailureBox, &lines, &elapsed))
            << c.what;
        ASSERT_EQ(lines.size(), 6u) << c.what;
        EXPECT_EQ(lines[1].substr(0, 29), "text 206 The Export Directory") << c.what << ": reason 'missing'";
        EXPECT_EQ(lines[4], kFailureText);
        // Staying under 4 s shows the dialog came without any wait for repeated creation attempts.
        EXPECT_LT(elapsed, 4000u) << c.what << ": no creation retries for a path that can never be a folder";
    }
    // The unexpandable variable must not become a folder of that name in the current folder.
    EXPECT_EQ(GetFileAttributesA((std::string(current) + "\\%CORV_NO_SUCH_VARIABLE%").c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "nothing created relative to the current folder";
    DeleteFileA(file);
}

}  // namespace
