// The automatic update, run in this process as the script object runs it: the service stand-in
// is the update server (client configuration file and download, over HTTPS), a scratch folder is
// the installation folder, tools/uidriver answers the boxes and dialogs as a person would, and
// the update program is a recorder signed with the test CA's code-signing certificate (or an
// unsigned or tampered copy of it).
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <atlstr.h>

#include <string>
#include <thread>
#include <vector>

#include "BareFileName.h"
#include "CAutoUpdate.h"
#include "CUpgradeOptionDlg.h"
#include "ChildProcess.h"
#include "ComApartment.h"
#include "LaterDate.h"
#include "RegistrySandbox.h"
#include "RzUtils.h"
#include "ServiceStubClient.h"
#include "UiDriver.h"
#include "UpdateProgram.h"
#include "TestFiles.h"

namespace {

const char kConfigPath[] = "/Corvanelink/Client/ClientConfig.xml";
const char kDownloadPath[] = "/Corvanelink/Client/Download/CorvSetup.exe";
// Quoted because the driver's step text takes a caption containing a space as one quoted word.
const char kCaption[] = "\"Corvanelink Update\"";
// Where the link-colour test sets "Anchor Color" for the current user, saving and restoring the
// value around its cases.
const char kBrowserSettingsKey[] = "Software\\Microsoft\\Internet Explorer\\Settings";

std::string Beside(const char* name) { return corvtest::ProgramBeside(name); }

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    // Sharing read, write and delete lets a file still held by another process be read; a file
    // that cannot be opened gives empty bytes, which Install rejects.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Polls every 50 ms and checks once more after the time runs out; 10000 ms allows up to 200 polls.
bool WaitFor(const std::string& path, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (Exists(path)) return true;
        Sleep(50);
    }
    return Exists(path);
}

// The installation folder of every test of this program (the client reads it once per process).
const std::string& InstallFolder() {
    // Made under the user's temp folder on first use; CreateDirectoryA failing because the folder
    // already exists is ignored. SetUp points ZEPLaunchCMD into it.
    static const std::string folder = [] {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        std::string f = std::string(temp) + "corv_update_install\\";
        CreateDirectoryA(f.c_str(), nullptr);
        return f;
    }();
    return folder;
}

// Deletes only the files at the top of the folder; subfolders and their contents stay.
void EmptyInstallFolder() {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((InstallFolder() + "*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((InstallFolder() + data.cFileName).c_str());
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

struct UpdateConfig {
    std::string enable = "1";
    std::string attributes = "DOVLumen=\"0\" Standard=\"1\" Network=\"0\"";
    std::string version = "6.0.12.0";
    std::string serverName = "CorvSetup.exe";
    std::string localName = "CorvSetup.exe";
};

// The fields are pasted in without escaping, so a case can put any text, path separators and
// quotes included, into the Enable element and the UpdateProgram names.
std::string ConfigXml(const UpdateConfig& c) {
    return "<?xml version=\"1.0\"?><ClientConfig><MinimumVersion>1.0.0.0</MinimumVersion><AutoUpdate>"
           "<Enable " + c.attributes + ">" + c.enable + "</Enable><Version>" + c.version +
           "</Version><UpdateProgram ServerName=\"" + c.serverName + "\" LocalName=\"" + c.localName +
           "\"/></AutoUpdate></ClientConfig>";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
        corvtest::ConfigKey user(HKEY_CURRENT_USER);
        user.SetString("UpdateServer", stub.HttpsUrl());
        user.SetString("Server", stub.HttpsUrl());
        user.SetString("Version", "6.0.9.0");
        user.SetString("ZEPLaunchCMD", InstallFolder() + "RzLaunch.exe");
        corvtest::ConfigKey(HKEY_LOCAL_MACHINE).Create();
        EmptyInstallFolder();
        // Each test starts with the default configuration and the signed program served; cases
        // replace either answer.
        Serve(UpdateConfig());
        Install("CorvSetup-signed.exe");
    }
    void TearDown() override {
        // Waits up to 600 × 50 ms, 30 seconds, for an update thread the test started to end before
        // the folder is emptied.
        for (int i = 0; i < 600 && CAutoUpdate::IsUpdateRunning(); ++i) Sleep(50);
        EXPECT_FALSE(CAutoUpdate::IsUpdateRunning());
        EmptyInstallFolder();
    }

    void Serve(const UpdateConfig& config) {
        corvtest::StubAnswer answer;
        answer.body = ConfigXml(config);
        ASSERT_TRUE(stub.SetAnswer(kConfigPath, answer));
    }
    void Install(const char* program) {
        corvtest::StubAnswer answer;
        answer.body = ReadBytes(Beside(program));
        ASSERT_FALSE(answer.body.empty()) << program;
        ASSERT_TRUE(stub.SetAnswer(kDownloadPath, answer));
    }
    // Runs one check while the driver works through the steps; the driver's output lines.
    std::vector<std::string> Check(BOOL force, const std::string& steps, long expectedExit = 0) {
        // The driver starts first because UpdateFromServer returns only after the boxes it shows
        // are closed, which the driver does.
        corvtest::UiDriver driver(steps);
        EXPECT_TRUE(driver.started());
        CAutoUpdate::UpdateFromServer(force);
        EXPECT_EQ(expectedExit, driver.Finish()) << steps;
        return driver.lines();
    }
    void WaitForUpdateEnd() {
        for (int i = 0; i < 600 && CAutoUpdate::IsUpdateRunning(); ++i) Sleep(50);
        ASSERT_FALSE(CAutoUpdate::IsUpdateRunning());
    }
    // Type and raw bytes of a machine value; the tests read REG_NONE as the value being absent.
    static std::pair<DWORD, std::string> Machine(const char* name) {
        return corvtest::ConfigKey(HKEY_LOCAL_MACHINE).Get(name);
    }
    static std::string OfferSteps(const std::string& choice) {
        // Finds the offer box by class and caption, checks that 203 starts checked, clicks the
        // choice, confirms with IDOK (1) and waits for the box to go.
        return std::string("window #32770 ") + kCaption + " checked 203 click " + choice + " click 1 gone";
    }

    // Declared first, so the apartment is constructed before the saved keys and the stub and
    // destroyed after them.
    corvtest::Apartment apartment;
    corvtest::SavedConfigKey savedUser{HKEY_CURRENT_USER};
    corvtest::SavedConfigKey savedMachine{HKEY_LOCAL_MACHINE};
    corvtest::ServiceStubClient stub;
};

TEST_F(UpdateTest, UncheckedWhenAutomaticUpdateIsOffUnlessForced) {
    corvtest::ConfigKey(HKEY_CURRENT_USER).SetDWORD("DoAutoUpdate", 0);
    CAutoUpdate::UpdateFromServer(FALSE);
    EXPECT_EQ(0, stub.Count(""));
    // Only VARIANT_TRUE in the low 16 bits forces.
    CAutoUpdate::UpdateFromServer(1);
    // 1 has the low word 0x0001 and 0x10000 has 0x0000; neither equals VARIANT_TRUE's 0xFFFF.
    CAutoUpdate::UpdateFromServer(0x10000);
    EXPECT_EQ(0, stub.Count(""));
    // 0xFFFF carries VARIANT_TRUE's low 16 bits, so this check is forced and shows the offer,
    // which the driver answers with 205.
    Check(static_cast<BOOL>(0xFFFF), OfferSteps("205"));
}

// What a check says when there is nothing to install: forced, one box; not forced, nothing.
TEST_F(UpdateTest, ForcedCheckSaysWhyNothingIsInstalled) {
    struct Case {
        const char* name;
        UpdateConfig config;
        int configStatus;
        std::string text;
    };
    UpdateConfig current, off, offHere, unreadable;
    current.version = "6.0.9.0";
    off.enable = "0";
    offHere.attributes = "DOVLumen=\"1\" Standard=\"0\" Network=\"1\"";
    unreadable.version = "6.0.x";
    const std::string notAvailable = "Automatic update is not currently available for the current Corvanelink "
                                     "configuration.";
    // An empty text means a forced check shows no box; the 404 case expects the message to name
    // the configured update server URL.
    const Case cases[] = {
        {"current", current, 200, "Your software is up to date."},
        {"disabled", off, 200, notAvailable},
        {"disabled for Standard", offHere, 200, notAvailable},
        {"no configuration", current, 404,
         "Unable to retrieve automatic-update configuration information from " + stub.HttpsUrl() +
             ". Please notify your administrator if the problem continues."},
        {"version not a number", unreadable, 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::StubAnswer answer;
        answer.status = c.configStatus;
        answer.body = ConfigXml(c.config);
        ASSERT_TRUE(stub.SetAnswer(kConfigPath, answer));
        if (!c.text.empty()) {
            // The driver's "text -1" step reports the box's text in its second output line,
            // prefixed by the step.
            std::vector<std::string> lines = Check(VARIANT_TRUE, std::string("window #32770 ") + kCaption + " text -1 click 1 gone");
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ("text -1 " + c.text, lines[1]);
        } else {
            // No box is expected, so the forced check runs without a driver.
            CAutoUpdate::UpdateFromServer(VARIANT_TRUE);
        }
        // Not forced: the same check shows nothing (a box would hold the test until its time-out).
        CAutoUpdate::UpdateFromServer(FALSE);
        // No case requests the download, forced or not.
        EXPECT_EQ(0, stub.Count(kDownloadPath));
    }
}

// Later postpones to tomorrow; an unexpired postponement stops unforced checks; the first check
// after the day offers again; No disables until a forced check is allowed to enable again.
TEST_F(UpdateTest, LaterAndNoAreRememberedUntilTheirTime) {
    Check(FALSE, OfferSteps("205"));  // 6.0.12.0 is newer than 6.0.9.0: numeric per part
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // 2 stored as a REG_DWORD reads back as the little-endian bytes 02 00 00 00.
    EXPECT_EQ(REG_DWORD, Machine("KelUpdateState").first);
    EXPECT_EQ(std::string("\x02\0\0\0", 4), Machine("KelUpdateState").second);
    std::string later = Machine("LaterDate").second;
    // later.c_str() compares only up to the first NUL of the raw bytes read back; the date
    // expected is tomorrow in FormatLaterDate's form.
    EXPECT_EQ(std::string(FormatLaterDate(AddOneDay(now))), later.c_str());

    CAutoUpdate::UpdateFromServer(FALSE);  // no offer before tomorrow

    // A past date ends the postponement, so the next unforced check offers again; choosing 206
    // then records state 1 and removes LaterDate.
    corvtest::ConfigKey(HKEY_LOCAL_MACHINE).SetString("LaterDate", "01 Jan 2020");
    Check(FALSE, OfferSteps("206"));
    EXPECT_EQ(std::string("\x01\0\0\0", 4), Machine("KelUpdateState").second);
    EXPECT_EQ(REG_NONE, Machine("LaterDate").first);

    CAutoUpdate::UpdateFromServer(FALSE);  // declined: no offer
    // Forced: asked to enable again; No keeps it declined, Yes offers the update.
    Check(VARIANT_TRUE, std::string("window #32770 ") + kCaption + " click 7 gone");
    EXPECT_EQ(std::string("\x01\0\0\0", 4), Machine("KelUpdateState").second);
    // IDYES (6) leads on to the offer, where 205 sets the state to 2 again.
    Check(VARIANT_TRUE, std::string("window #32770 ") + kCaption + " click 6 gone " + OfferSteps("205"));
    EXPECT_EQ(std::string("\x02\0\0\0", 4), Machine("KelUpdateState").second);
}

TEST_F(UpdateTest, CancelInTheWarningClearsTheStateAndInstallsNothing) {
    // State 2 with a postponement far in the future: a forced check offers all the same.
    corvtest::ConfigKey(HKEY_LOCAL_MACHINE).SetDWORD("KelUpdateState", 2);
    corvtest::ConfigKey(HKEY_LOCAL_MACHINE).SetString("LaterDate", "31 Dec 2999");
    // Closing the offer by its system menu with Yes selected still leads to the warning.
    Check(VARIANT_TRUE, std::string("window #32770 ") + kCaption + " sysclose gone window #32770 " +
                            Quoted("Warning... ") + " click 2 gone");
    // Cancelling the warning with IDCANCEL (2) removes the state value, leaves no update thread
    // running and downloads nothing.
    EXPECT_EQ(REG_NONE, Machine("KelUpdateState").first);
    EXPECT_FALSE(CAutoUpdate::IsUpdateRunning());
    EXPECT_EQ(0, stub.Count(kDownloadPath));
}

TEST_F(UpdateTest, SsoProductOffersNoDecline) {
    // Product S uses its own caption; its offer shows 203 and 205 and hides 206, 207 and 208.
    corvtest::ConfigKey(HKEY_CURRENT_USER).SetString("DOVProduct", "S");
    std::vector<std::string> lines =
        Check(FALSE, "window #32770 \"Corvanelink SSO Update\" visible 203 visible 205 visible 206 visible 207 "
                     "visible 208 click 205 click 1 gone");
    const std::vector<std::string> expected = {"visible 203 1", "visible 205 1", "visible 206 0", "visible 207 0",
                                               "visible 208 0"};
    // The first output line belongs to the window step; the next five are the visibility reports
    // in the order asked.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + 1, lines.begin() + 6));
}

// Yes, then Proceed: the program is downloaded into the installation folder and started only
// when its signature verifies; otherwise it is deleted.
TEST_F(UpdateTest, InstallsOnlyASignedProgram) {
    struct Case {
        const char* program;
        bool started;
    };
    const Case cases[] = {{"CorvSetup-signed.exe", true}, {"CorvSetup-unsigned.exe", false},
                          {"CorvSetup-tampered.exe", false}};
    // LocalName in the default configuration is CorvSetup.exe, so the download lands under that
    // name.
    const std::string installed = InstallFolder() + "CorvSetup.exe";
    // Started from the installation folder, the recorder writes its record beside itself under its
    // own base name, CorvSetup.
    const std::string record = corvtest::ShardRecord(InstallFolder() + "CorvSetup");
    // A handle this process could hand on: the started program must not get it.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // Manual-reset and created signalled, so the recorder's check succeeds only if the handle
    // value names this event in its own process.
    HANDLE probe = CreateEventA(&inheritable, TRUE, TRUE, nullptr);
    // The handle's numeric value in decimal, the form the recorder parses with _strtoui64 in base
    // 10.
    SetEnvironmentVariableA("CORV_PROBE_HANDLE", std::to_string(reinterpret_cast<UINT_PTR>(probe)).c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EmptyInstallFolder();
        Install(c.program);
        // State 2 with a past LaterDate makes the unforced check offer; the update thread is
        // expected to remove the state.
        corvtest::ConfigKey(HKEY_LOCAL_MACHINE).SetDWORD("KelUpdateState", 2);  // the thread clears it
        corvtest::ConfigKey(HKEY_LOCAL_MACHINE).SetString("LaterDate", "01 Jan 2020");
        // 203 in the offer, then IDOK (1) in the warning, starts the download and install thread.
        Check(FALSE, OfferSteps("203") + " window #32770 " + Quoted("Warning... ") + " click 1 gone");
        WaitForUpdateEnd();
        EXPECT_EQ(REG_NONE, Machine("KelUpdateState").first);
        // The program stays in the folder only when it was started; unsigned and tampered copies
        // are deleted.
        EXPECT_EQ(c.started, Exists(installed));
        if (c.started) {
            ASSERT_TRUE(WaitFor(record, 10000));
            // The started program must report that the probe handle was not open in it.
            EXPECT_NE(std::string::npos, ReadBytes(record).find("inherited: 0")) << ReadBytes(record);
        } else {
            // Half a second for a program that should never start to have written a record.
            Sleep(500);
            EXPECT_FALSE(Exists(record));
        }
    }
    // Removes the variable and closes the probe so later tests and children see neither.
    SetEnvironmentVariableA("CORV_PROBE_HANDLE", nullptr);
    CloseHandle(probe);
}

// Names from the configuration file that are not plain file names in the installation folder,
// and downloads that fail, leave nothing there and start nothing.
TEST_F(UpdateTest, BadNamesAndFailedDownloadsLeaveNothing) {
    struct Case {
        const char* localName;
        const char* serverName;
        int status;
        int truncated;
    };
    // Bad local names (a parent step, an absolute path, a forward slash, empty, a device, a
    // stream, a wrong extension), a server name with a parent step, a 404 and a truncated body.
    const Case cases[] = {
        {"..\\x.exe", "CorvSetup.exe", 200, 0}, {"C:\\x.exe", "CorvSetup.exe", 200, 0},
        {"a/x.exe", "CorvSetup.exe", 200, 0},   {"", "CorvSetup.exe", 200, 0},
        {"CON", "CorvSetup.exe", 200, 0},       {"x.exe:s", "CorvSetup.exe", 200, 0},
        {"x.txt", "CorvSetup.exe", 200, 0},     {"x.exe", "../CorvSetup.exe", 200, 0},
        {"x.exe", "CorvSetup.exe", 404, 0},     {"x.exe", "CorvSetup.exe", 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.localName) + " " + c.serverName + " " + std::to_string(c.status));
        EmptyInstallFolder();
        ASSERT_TRUE(stub.Clear());
        UpdateConfig config;
        config.localName = c.localName;
        config.serverName = c.serverName;
        Serve(config);
        corvtest::StubAnswer answer;
        answer.status = c.status;
        answer.body = ReadBytes(Beside("CorvSetup-signed.exe"));
        // contentLength announces the full size, say 200000 bytes, while the body holds only the
        // first 100000.
        if (c.truncated) {  // the connection closes after half of the announced bytes
            answer.contentLength = static_cast<int>(answer.body.size());
            answer.body.resize(answer.body.size() / 2);
        }
        ASSERT_TRUE(stub.SetAnswer(kDownloadPath, answer));
        Check(FALSE, OfferSteps("203") + " window #32770 " + Quoted("Warning... ") + " click 1 gone");
        WaitForUpdateEnd();
        // Only the 404 and truncated cases carry valid names, so only they request the download
        // once; invalid names are refused before any request.
        const bool named = std::string(c.localName) == "x.exe" && std::string(c.serverName) == "CorvSetup.exe";
        EXPECT_EQ(named ? 1 : 0, stub.Count(kDownloadPath));
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA((InstallFolder() + "*.*").c_str(), &data);
        int files = 0;
        if (search != INVALID_HANDLE_VALUE) {
            do
                files += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
            while (FindNextFileA(search, &data));
            FindClose(search);
        }
        // No file at all, not even a partial download, may be left in the folder.
        EXPECT_EQ(0, files);
        // The absolute-name case must not have written outside the folder either.
        EXPECT_FALSE(Exists("C:\\x.exe"));
    }
}

TEST_F(UpdateTest, NoSecondOfferWhileAnUpdateRuns) {
    corvtest::StubAnswer slow;
    slow.body = ReadBytes(Beside("CorvSetup-unsigned.exe"));
    // The 3-second delay keeps the first update's download running while the second check is made;
    // the program is unsigned so it is never started.
    slow.delayMs = 3000;
    ASSERT_TRUE(stub.SetAnswer(kDownloadPath, slow));
    Check(FALSE, OfferSteps("203") + " window #32770 " + Quoted("Warning... ") + " click 1 gone");
    ASSERT_TRUE(CAutoUpdate::IsUpdateRunning());
    // Had the offer come again, the driver would have found it and chosen Later.
    corvtest::UiDriver driver(OfferSteps("205"), 1500);
    CAutoUpdate::UpdateFromServer(VARIANT_TRUE);
    EXPECT_EQ(1, driver.Finish());
    WaitForUpdateEnd();
    EXPECT_EQ(REG_NONE, Machine("KelUpdateState").first);  // from the first update's thread
}

// The link's colour follows the browser's "Anchor Color" when it is a colour; read from the
// dialog by a second thread of this process while the check shows it.
TEST_F(UpdateTest, LinkColourFollowsTheBrowserSettings) {
    struct Case {
        const char* anchor;
        COLORREF colour;
    };
    // With no value, with 300 out of range and with only two numbers, the link keeps the default
    // RGB(0, 0, 255); "255,0,0" turns it red.
    const Case cases[] = {{nullptr, RGB(0, 0, 255)}, {"255,0,0", RGB(255, 0, 0)}, {"300,0,0", RGB(0, 0, 255)},
                          {"12,34", RGB(0, 0, 255)}};
    HKEY settings = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kBrowserSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &settings, nullptr));
    char saved[64] = {};
    DWORD savedSize = sizeof saved;
    // The user's own value, if any, is saved here and written back after the cases.
    const bool hadAnchor = RegQueryValueExA(settings, "Anchor Color", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(saved), &savedSize) == ERROR_SUCCESS;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor ? c.anchor : "(none)");
        if (c.anchor)
            RegSetValueExA(settings, "Anchor Color", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.anchor),
                           static_cast<DWORD>(strlen(c.anchor) + 1));
        else
            RegDeleteValueA(settings, "Anchor Color");
        COLORREF seen = 0xFFFFFFFF;
        DWORD effects = 0;
        // UpdateFromServer runs the dialog on this thread and returns only when it closes, so
        // another thread reads the colour and then closes the dialog.
        std::thread reader([&] {
            HWND dialog = nullptr;
            // Polls up to 400 × 50 ms, 20 seconds, for the dialog.
            for (int i = 0; i < 400 && !dialog; ++i, Sleep(50)) dialog = FindWindowA("#32770", "Corvanelink Update");
            if (!dialog) return;
            CHARFORMAT2A format = {};
            format.cbSize = sizeof format;
            // Selects the first character of control 210 so EM_GETCHARFORMAT reports that
            // character's colour and effects.
            SendDlgItemMessageA(dialog, 210, EM_SETSEL, 0, 1);
            SendDlgItemMessageA(dialog, 210, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
            seen = format.crTextColor;
            effects = format.dwEffects;
            // Checks 205 and sends its click notification, then posts IDOK, so the dialog ends
            // with that choice.
            CheckRadioButton(dialog, 203, 206, 205);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(205, BN_CLICKED), 0);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        CAutoUpdate::UpdateFromServer(FALSE);
        reader.join();
        EXPECT_EQ(c.colour, seen);
        EXPECT_TRUE(effects & CFE_LINK);
        // Choosing 205 postpones to tomorrow; a past date lets the next case's unforced check show
        // the dialog again.
        corvtest::ConfigKey(HKEY_LOCAL_MACHINE).SetString("LaterDate", "01 Jan 2020");
    }
    if (hadAnchor)
        RegSetValueExA(settings, "Anchor Color", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), savedSize);
    else
        RegDeleteValueA(settings, "Anchor Color");
    RegCloseKey(settings);
}

// A click on the link opens the release notes of the offered version through the shell; an
// https URL recorder stands in for the browser.
TEST_F(UpdateTest, LinkOpensTheReleaseNotes) {
    // Under HKLM's Software\Classes the open command for https URLs is pointed at a recorder copy
    // named UrlRecorder.exe, which therefore writes its record under the base name UrlRecorder.
    const char kCommandKey[] = "Software\\Classes\\https\\shell\\open\\command";
    const std::string recorder = InstallFolder() + "UrlRecorder.exe";
    ASSERT_TRUE(CopyFileA(Beside("UpdateRecorder.exe").c_str(), recorder.c_str(), FALSE));
    HKEY command = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCommandKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &command, nullptr));
    char saved[1024] = {};
    DWORD savedSize = sizeof saved, savedType = REG_SZ;
    const bool hadCommand = RegQueryValueExA(command, nullptr, nullptr, &savedType, reinterpret_cast<BYTE*>(saved),
                                             &savedSize) == ERROR_SUCCESS;
    const std::string open = Quoted(recorder) + " \"%1\"";
    RegSetValueExA(command, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(open.c_str()),
                   static_cast<DWORD>(open.size() + 1));

    // clickchar 210 3 clicks into the link text of control 210; the dialog is then closed with 205
    // and IDOK.
    Check(FALSE, std::string("window #32770 ") + kCaption + " clickchar 210 3 click 205 click 1 gone");
    const bool opened = WaitFor(corvtest::ShardRecord(InstallFolder() + "UrlRecorder"), 10000);

    // The command is restored before the asserts, so a failure still leaves the handler as it was.
    if (hadCommand)
        RegSetValueExA(command, nullptr, 0, savedType, reinterpret_cast<const BYTE*>(saved), savedSize);
    else
        RegDeleteValueA(command, nullptr);
    RegCloseKey(command);
    ASSERT_TRUE(opened);
    EXPECT_NE(std::string::npos, ReadBytes(corvtest::ShardRecord(InstallFolder() + "UrlRecorder"))
                                     .find(stub.HttpsUrl() + "/Corvanelink/Client/ReleaseNotes.html#6.0.12.0"))
        << ReadBytes(corvtest::ShardRecord(InstallFolder() + "UrlRecorder"));
}

// Where the user cannot write to the installation folder (here it does not exist), a newer
// version is only announced. The client probes the folder once per process, so the check runs in
// a child of this program (UpdateNoWriteAccess below).
TEST_F(UpdateTest, AnnouncesOnlyWithoutWriteAccess) {
    // The installation folder follows this path, so pointing it into a missing subfolder leaves
    // the client no folder to write to.
    corvtest::ConfigKey(HKEY_CURRENT_USER).SetString("ZEPLaunchCMD", InstallFolder() + "missing\\RzLaunch.exe");
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The variable lets the child run UpdateNoWriteAccess instead of skipping it; the child reads
    // the same registry settings made here.
    SetEnvironmentVariableA("CORV_UPDATE_CHILD", "1");
    DWORD code = corvtest::RunProgram(Quoted(self) + " --gtest_filter=UpdateNoWriteAccess.*", 120000);
    SetEnvironmentVariableA("CORV_UPDATE_CHILD", nullptr);
    // 0 is the child's result when its test passed, waited for up to 120 seconds.
    EXPECT_EQ(0u, code);
    EXPECT_EQ(0, stub.Count(kDownloadPath));
    EXPECT_EQ(REG_NONE, Machine("KelUpdateState").first);
}

TEST(UpdateNoWriteAccess, NewVersionIsOnlyAnnounced) {
    // Skipped in a normal run; only the child started above has CORV_UPDATE_CHILD set.
    if (!GetEnvironmentVariableA("CORV_UPDATE_CHILD", nullptr, 0))
        GTEST_SKIP() << "runs in the child that UpdateTest.AnnouncesOnlyWithoutWriteAccess starts";
    corvtest::Apartment apartment;
    corvtest::UiDriver driver(std::string("window #32770 ") + kCaption + " text -1 click 1 gone");
    CAutoUpdate::UpdateFromServer(VARIANT_TRUE);
    ASSERT_EQ(0, driver.Finish());
    ASSERT_GE(driver.lines().size(), 2u);
    // \\n in the literal is a backslash followed by n, so the reported text holds those two
    // characters between the sentences.
    EXPECT_EQ("text -1 A new version of the plug-in is available\\nPlease notify your system administrator.",
              driver.lines()[1]);
}

// The signature is read through the handle the client holds.
TEST(UpdateSignatures, OnlyTheSignedProgramVerifies) {
    struct Case {
        const char* program;
        LONG result;
    };
    // VerifyFileSignature returns the trust result as a LONG: success for the signed copy, no
    // signature for the unsigned one, a bad digest for the tampered one.
    const Case cases[] = {{"CorvSetup-signed.exe", ERROR_SUCCESS},
                          {"CorvSetup-unsigned.exe", static_cast<LONG>(TRUST_E_NOSIGNATURE)},
                          {"CorvSetup-tampered.exe", static_cast<LONG>(TRUST_E_BAD_DIGEST)}};
    for (const Case& c : cases) {
        const std::string path = Beside(c.program);
        std::wstring wide(path.begin(), path.end());
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << c.program;
        EXPECT_EQ(c.result, VerifyFileSignature(file, wide.c_str())) << c.program;
        CloseHandle(file);
    }
}

TEST(UpdateNames, OnlyBareFileNamesPass) {
    struct Case {
        const char* name;
        const char* extension;
        bool bare;
    };
    // A null extension skips the extension check, so CON fails only as a device and Setup.msi
    // passes; reserved names fail with or without an extension, COM0 and CONSOLE are not reserved,
    // and the extension match ignores case.
    const Case cases[] = {
        {"CorvSetup.exe", ".exe", true}, {"corvsetup.EXE", ".exe", true}, {"Setup 6.0.exe", ".exe", true},
        {"..\\x.exe", ".exe", false},    {"C:\\x.exe", ".exe", false},    {"a/x.exe", ".exe", false},
        {"", ".exe", false},             {"CON", nullptr, false},         {"con.exe", ".exe", false},
        {"LPT1", nullptr, false},        {"COM9.exe", ".exe", false},     {"x.exe:s", ".exe", false},
        {"..", nullptr, false},          {"x..exe", ".exe", false},       {"x.exe.", ".exe", false},
        {"x.exe ", ".exe", false},       {"x\tx.exe", ".exe", false},     {"x?.exe", ".exe", false},
        {".exe", ".exe", false},         {"x.txt", ".exe", false},        {"COM0.exe", ".exe", true},
        {"CONSOLE.exe", ".exe", true},   {"Setup.msi", nullptr, true},    {nullptr, nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bare, IsBareFileName(c.name, c.extension)) << (c.name ? c.name : "(null)");
}

TEST(UpdateDates, LaterDateIsReadWithEnglishMonthsOnly) {
    SYSTEMTIME noon = {};
    noon.wYear = 2026;
    noon.wMonth = 12;
    noon.wDay = 31;
    noon.wHour = 12;
    // One day after noon of 31 Dec 2026 crosses the year: 01 Jan 2027, the day padded to two
    // digits.
    EXPECT_STREQ("01 Jan 2027", FormatLaterDate(AddOneDay(noon)));
    struct Case {
        const char* text;
        bool over;  // at noon of 31 Dec 2026
    };
    // Unreadable text (empty, unknown month, impossible day, two-digit year, extra characters or
    // spaces, other order) counts as over, and so does the day itself at noon; single-digit days
    // and lower-case months still read.
    const Case cases[] = {
        {"", true},           {"31 Dec 2026", true},  {"1 Jan 2027", false},   {"01 jan 2027", false},
        {"31 Foo 2026", true}, {"32 Dec 2027", true}, {"29 Feb 2027", true},   {"29 Feb 2028", false},
        {"31 Dec 27", true},  {"31 Dec 2027x", true}, {"31  Dec 2027", true},  {"Dec 31 2027", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.over, IsLaterDateOver(c.text, noon)) << c.text;
}

TEST(UpdateLinks, ReleaseNotesNameTheVersionOnlyWhenItIsOne) {
    corvtest::SavedConfigKey user(HKEY_CURRENT_USER);
    // An http server still yields an https link.
    corvtest::ConfigKey(HKEY_CURRENT_USER).SetString("Server", "http://svc.example.com");
    EXPECT_STREQ("https://svc.example.com/Corvanelink/Client/ReleaseNotes.html#6.0.12.0",
                 CUpgradeOptionDlg::ReleaseNotesURL("6.0.12.0"));
    // A version holding other characters, or an empty one, drops the fragment entirely rather than
    // placing the text in the URL.
    EXPECT_STREQ("https://svc.example.com/Corvanelink/Client/ReleaseNotes.html",
                 CUpgradeOptionDlg::ReleaseNotesURL("6.0.x\"><script>"));
    EXPECT_STREQ("https://svc.example.com/Corvanelink/Client/ReleaseNotes.html", CUpgradeOptionDlg::ReleaseNotesURL(""));
}

// Only top-level "IEFrame" windows of an IEXPLORE.EXE process are asked to close.
TEST(UpdateBrowsers, ClosesOnlyInternetExplorerFrames) {
    struct Frame {
        const char* program;
        const char* title;
        PROCESS_INFORMATION info;
    };
    // Both programs, found beside this test, show a top-level IEFrame window with the given title;
    // only the first runs as iexplore.exe.
    Frame frames[] = {{"iexplore.exe", "ie frame", {}}, {"other.exe", "other frame", {}}};
    for (Frame& f : frames) {
        // Removes a .closed marker left beside the program, such as other.closed for other.exe,
        // from an earlier run.
        DeleteFileA((Beside(f.program).substr(0, Beside(f.program).rfind('.')) + ".closed").c_str());
        std::string command = Quoted(Beside(f.program)) + " " + f.title;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &f.info));
        // 0 from WaitForInputIdle means the program reached idle input within 20 seconds.
        ASSERT_EQ(0u, WaitForInputIdle(f.info.hProcess, 20000));
        HWND frame = nullptr;
        for (int i = 0; i < 200 && !frame; ++i, Sleep(50)) frame = FindWindowA("IEFrame", f.title);
        ASSERT_TRUE(frame != nullptr) << f.program;
    }
    CAutoUpdate::CloseAllIEbrowsers();
    // The IE frame's process must end within 10 seconds; the other must still run after 1 second
    // and leave no other.closed marker.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(frames[0].info.hProcess, 10000));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(frames[1].info.hProcess, 1000));
    EXPECT_FALSE(Exists(Beside("other.closed")));
    for (Frame& f : frames) {
        // Ends whichever process still runs and closes both handles from CreateProcessA.
        TerminateProcess(f.info.hProcess, 0);
        CloseHandle(f.info.hProcess);
        CloseHandle(f.info.hThread);
    }
}

}  // namespace
