// Calls CorvCli.dll's exports through its import library, as RzLaunch, CorvInfo and CorvOpts do:
// every family once, with strings built in one module and freed in the other.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "LoginPrompts.h"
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

// The trailing backslash lets callers append a relative folder directly.
std::string AppData() {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::string(folder) + "\\";
}

class Exports : public corvtest::ConfigTest {};

TEST_F(Exports, TheFunctionsComeFromCorvCli) {
    HMODULE dll = GetModuleHandleA("CorvCli.dll");
    ASSERT_NE(dll, nullptr);
    HMODULE owner = nullptr;
    // Finds the module that holds the address the import library resolved. That must be
    // CorvCli.dll itself, not a copy linked into the test. UNCHANGED_REFCOUNT means nothing needs
    // freeing.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<const char*>(&RzUtilsGetExportDir), &owner));
    EXPECT_EQ(owner, dll);
    // The log-file string is exported as data, not only as functions.
    EXPECT_NE(GetProcAddress(dll, "s_strLogFile"), nullptr);
    // The constructor taking an HKEY must be exported under this decorated name.
    EXPECT_NE(GetProcAddress(dll, "_ZN8CCorvRegC1EP6HKEY__"), nullptr);
}

TEST_F(Exports, RegistryKeyClass) {
    {
        CCorvReg reg;  // the default-constructor form: HKEY_CURRENT_USER
        EXPECT_EQ(reg.OpenForWrite(CORV_REG_KEY), 0);
        EXPECT_EQ(reg.SetStringValue("Text", "from the exe"), 0);
        EXPECT_EQ(reg.SetDWORDValue("Number", 77), 0);
        EXPECT_EQ(reg.Close(), 0);
        EXPECT_EQ(reg.OpenExisting(CORV_REG_KEY, KEY_READ), 0);
        CStringA text;
        unsigned long number = 0;
        EXPECT_EQ(reg.GetStringValue("Text", &text), 0);
        EXPECT_EQ(reg.GetDWORDValue("Number", &number), 0);
        EXPECT_STREQ(text, "from the exe");
        EXPECT_EQ(number, 77u);
        // After SetRoot, the next write goes to the machine hive, as the read through a new
        // HKEY_LOCAL_MACHINE object below shows.
        reg.SetRoot(HKEY_LOCAL_MACHINE);
        // A 500-character REG_EXPAND_SZ value.
        EXPECT_EQ(reg.SetStringValue("Text", std::string(500, 'm').c_str(), REG_EXPAND_SZ), 0);
    }
    CCorvReg reg(HKEY_LOCAL_MACHINE);
    CStringA text;
    EXPECT_EQ(reg.GetStringValue("Text", &text), 0);  // a long text, allocated by the DLL
    // All 500 characters must survive the read.
    EXPECT_EQ(text.GetLength(), 500);
    CCorvReg writer(HKEY_LOCAL_MACHINE);  // reg's key is open for reading only
    EXPECT_EQ(writer.DeleteValue("Text"), 0);
    // Confirms through the sandbox that the value is really gone from the machine hive.
    EXPECT_FALSE(machine.Has("Text"));
}

TEST_F(Exports, HiveRuleAccessors) {
    machine.SetString("Value", " machine ");
    CStringA text;
    EXPECT_EQ(GetCorvRegStringValue("Value", &text, CORVREG_USER_THEN_MACHINE), 0);
    // The stored value has blanks around it; the getter must return it trimmed.
    EXPECT_STREQ(text, "machine");
    // The user hive has no such value, so the user-only rule reports ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetCorvRegStringValue("Value", &text, CORVREG_USER_ONLY), ERROR_PATH_NOT_FOUND);
    // The expectations below show that false writes the user hive (5) and true writes the machine
    // hive (6). User-then-machine therefore sees 5, and machine-only sees 6.
    SetCorvRegDWORDValue("Number", 5, false);
    SetCorvRegDWORDValue("Number", 6, true);
    EXPECT_EQ(GetCorvRegDWORDValue("Number", CORVREG_USER_THEN_MACHINE), 5u);
    EXPECT_EQ(GetCorvRegDWORDValue("Number", CORVREG_MACHINE_ONLY), 6u);
}

TEST_F(Exports, ConfigurationGetters) {
    machine.SetString("DOVProduct", "A");
    machine.SetString("SSOOption", "D");
    user.SetDWORD("TimeOutMinutes", 900);
    user.SetString("ExportDir", "%TEMP%\\corvexports");
    user.SetString("Server", "svc.example");
    user.SetString("LogFile", "%TEMP%\\corv.log");
    user.SetDWORD("LogLevel", 1);
    machine.SetString("MiscFlags", "mf");
    user.SetString("MiscFlags", "uf");
    user.SetString("EmailAddress", "a@b.example");
    std::string folder = corvtest::ProgramFolder();
    machine.SetString("ZEPLaunchCMD", folder + "\\RzLaunch.exe");

    EXPECT_EQ(RzUtilsGetDOVProductCode(), 'A');
    EXPECT_EQ(RzUtilsGetClientType(), 'A');
    EXPECT_EQ(RzUtilsGetSSOOption(), 'D');
    EXPECT_FALSE(RzUtilsGetIs98());
    EXPECT_TRUE(RzUtilsUseIEForVelora());
    EXPECT_TRUE(RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE));
    // 900 minutes stored in the user hive is expected to come back as 600.
    EXPECT_EQ(RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE), 600u);
    EXPECT_EQ(RzUtilsGetFailedLoginLockoutSeconds(), 900u);
    EXPECT_EQ(RzUtilsGetInactiveDaysLockout(), 90u);
    EXPECT_EQ(RzUtilsGetKWServerPort(), 5050u);
    EXPECT_EQ(RzUtilsGetLogOption(), 0x30003FFFu);

    char temp[MAX_PATH] = {};
    // %TEMP% is expanded here to build the expected expanded paths.
    ExpandEnvironmentStringsA("%TEMP%", temp, MAX_PATH);
    CStringA text;
    EXPECT_EQ(RzUtilsGetLogFile(&text), 0);
    // The log file path comes back with its environment variables expanded.
    EXPECT_EQ(std::string(text), std::string(temp) + "\\corv.log");
    RzUtilsRefreshExportDir();
    // With false the stored form is kept, unexpanded, with a trailing backslash added. With true
    // it is expanded.
    RzUtilsGetExportDir(&text, false);
    EXPECT_STREQ(text, "%TEMP%\\corvexports\\");
    RzUtilsGetExportDir(&text, true);
    EXPECT_EQ(std::string(text), std::string(temp) + "\\corvexports\\");
    RzUtilsRefreshExportDir();
    RzUtilsGetCorvAppDataDir(&text);
    EXPECT_EQ(std::string(text), AppData() + "DOV Services\\Corvanelink\\");
    EXPECT_EQ(RzUtilsGetCORVMachineFlags(&text), 0);
    EXPECT_STREQ(text, "mf");
    EXPECT_EQ(RzUtilsGetCORVUserFlags(&text), 0);
    EXPECT_STREQ(text, "uf");
    EXPECT_EQ(RzUtilsGetUserEmailAddress(&text), 0);
    EXPECT_STREQ(text, "a@b.example");
    EXPECT_EQ(RzUtilsGetCorvServerURL(&text), 0);
    EXPECT_STREQ(text, "https://svc.example");
    EXPECT_EQ(RzUtilsGetCorvManagementURL(&text), 0);
    EXPECT_STREQ(text, "https://svc.example/index.asp?page=manage");
    EXPECT_EQ(RzUtilsGetUpdateServer(&text), 0);
    EXPECT_STREQ(text, "https://svc.example");

    // The installation: the folder of the launch command, where CorvCli.dll sits beside this test.
    RzUtilsGetLaunchCommand(&text);
    EXPECT_EQ(std::string(text), folder + "\\RzLaunch.exe");
    RzUtilsGetInstallDir(&text);
    EXPECT_EQ(std::string(text), folder + "\\");
    RzUtilsGetInstalledVersion(&text, true);
    EXPECT_STREQ(text, "1.0.0.1");  // CorvCli.dll's own version resource
    RzUtilsGetInstalledVersion(&text, false);
    EXPECT_STREQ(text, "1.0.0.1");
    // Once Version is set in the machine hive, the true form reports it instead of the DLL's
    // resource version.
    machine.SetString("Version", "9.8.7.6");
    RzUtilsGetInstalledVersion(&text, true);
    EXPECT_STREQ(text, "9.8.7.6");
}

// The installation folder is the folder of the launch command's program, however the command
// names it. The folder is read once per process, so each command is read by a child of this
// program (ExportsInstallationChild below), which writes what it found into a file.
TEST_F(Exports, InstallationFolderOfEveryFormOfLaunchCommand) {
    // A folder with a blank in its name, holding a copy of CorvCli.dll for the version.
    ScratchFolder installation("launch folder");
    // Only CorvCli.dll is copied; RzLaunch.exe is never created in the folder. The DLL supplies
    // the version, the folder the answer.
    ASSERT_TRUE(CopyFileA((corvtest::ProgramFolder() + "\\CorvCli.dll").c_str(), (installation / "CorvCli.dll").c_str(),
                          FALSE));
    const std::string program = installation / "RzLaunch.exe";
    // Set in this process's environment for the child to expand in the last two command forms.
    SetEnvironmentVariableA("CORV_TEST_LAUNCH_FOLDER", installation.path().c_str());
    // The forms tested are: bare, quoted, quoted with leading blanks and arguments containing a
    // quoted path, unquoted with a variable whose value contains a blank, and quoted with a
    // variable and an argument.
    const std::string commands[] = {
        program,
        "\"" + program + "\"",
        "  \"" + program + "\" -wp x=1 \"C:\\Exports\\two words.al3\"",
        "%CORV_TEST_LAUNCH_FOLDER%\\RzLaunch.exe",
        "\"%CORV_TEST_LAUNCH_FOLDER%\\RzLaunch.exe\" bypassautoupdate",
    };
    const std::string answers = installation / "answers.txt";
    SetEnvironmentVariableA("CORV_TEST_INSTALLATION_ANSWERS", answers.c_str());
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        machine.SetString("ZEPLaunchCMD", command);
        // Deleting the answers first means a stale file from an earlier command cannot pass.
        DeleteFileA(answers.c_str());
        // Runs this same test program, filtered to the child test, so the folder is read fresh in
        // a new process.
        EXPECT_EQ(corvtest::RunProgram("\"" + std::string(self) + "\" --gtest_filter=ExportsInstallationChild.*"), 0u);
        // Every form must yield the folder with a trailing backslash, the writable answer as 1,
        // and the copied DLL's version.
        EXPECT_EQ(ReadFile(answers), "folder=" + installation.path() + "\\\nwritable=1\nversion=1.0.0.1\n");
    }
    SetEnvironmentVariableA("CORV_TEST_INSTALLATION_ANSWERS", nullptr);
    SetEnvironmentVariableA("CORV_TEST_LAUNCH_FOLDER", nullptr);
}

TEST(ExportsInstallationChild, AnswersWhatItFinds) {
    char answers[MAX_PATH] = {};
    // Without the variable, as in an ordinary run, the child test skips and writes nothing.
    if (!GetEnvironmentVariableA("CORV_TEST_INSTALLATION_ANSWERS", answers, MAX_PATH))
        GTEST_SKIP() << "runs in the child that Exports.InstallationFolderOfEveryFormOfLaunchCommand starts";
    CStringA folder, version;
    RzUtilsGetInstallDir(&folder);
    RzUtilsGetInstalledVersion(&version, true);
    std::ofstream out(answers, std::ios::binary);
    // The writable answer is streamed without boolalpha, so a true result prints as 1.
    out << "folder=" << folder.GetString() << "\nwritable=" << UserCanWriteInstallDir() << "\nversion="
        << version.GetString() << "\n";
}

TEST_F(Exports, ConfigurationSetters) {
    RzUtilsSetDiaryOnFlag(true, false);
    RzUtilsSetDiaryProgram("C:\\Diary\\import.exe", true);
    RzUtilsSetLaterDate("2031-01-01");
    RzUtilsSetCORVMachineFlags(CStringA("machine flags"));
    RzUtilsSetCORVUserFlags(CStringA("user flags"));
    RzUtilsSetUpdateState(AUTOUPD_DISABLED);
    RzUtilsSetUserEmailAddress(CStringA("me@example.com"));
    RzUtilsSetUserRole("Agent");

    // The expectations show where each setter writes: DiaryOn goes to the user hive, DiaryProgram
    // and LaterDate to the machine hive, and the disabled update state is stored as 1.
    EXPECT_EQ(user.GetDWORD("DiaryOn"), 1u);
    EXPECT_EQ(machine.GetText("DiaryProgram"), "C:\\Diary\\import.exe");
    EXPECT_EQ(machine.GetText("LaterDate"), "2031-01-01");
    EXPECT_EQ(machine.GetText("MiscFlags"), "machine flags");
    EXPECT_EQ(user.GetText("MiscFlags"), "user flags");
    EXPECT_EQ(machine.GetDWORD("KelUpdateState"), 1u);
    EXPECT_EQ(user.GetText("EmailAddress"), "me@example.com");
    EXPECT_EQ(user.GetText("Role"), "Agent");
}

TEST_F(Exports, ProductUrlAndWritabilityHelpers) {
    EXPECT_STREQ(ProdCodeToProdName('H'), "TolvaOnline");
    CStringA url = "http://svc.example";
    // The http scheme is swapped for https, and the next call swaps it back.
    VerifyProtocolHTTPS(&url);
    EXPECT_STREQ(url, "https://svc.example");
    VerifyProtocolHTTP(&url);
    EXPECT_STREQ(url, "http://svc.example");
    EXPECT_TRUE(UserCanWriteHKLM());
    // The launch command must be set first, so that the install folder is this program's folder.
    machine.SetString("ZEPLaunchCMD", corvtest::ProgramFolder() + "\\RzLaunch.exe");
    EXPECT_TRUE(UserCanWriteInstallDir());
}

TEST_F(Exports, Logging) {
    // No path is exposed before logging starts, and logging is off while no LogLevel is set.
    EXPECT_STREQ(s_strLogFile, "");
    EXPECT_FALSE(IsLoggingEnabledA());
    user.SetDWORD("LogLevel", 0x10000001);
    EXPECT_TRUE(IsLoggingEnabledA());

    ScratchFolder scratch("exports-log");
    std::string path = scratch / "exports.log";
    RzUtilsStartLogging(path.c_str());
    RzUtilsLog(0x10000001, "%s %d", "through the import library", 1);
    // The error code passed in is returned unchanged.
    EXPECT_EQ(RzUtilsLogError(ERROR_FILE_NOT_FOUND, 0, "Open(%s)", "x"), unsigned(ERROR_FILE_NOT_FOUND));
    // The % in this text is logged literally, as the expected "perf 100%" line shows.
    LogPerf("perf 100%");
    CStringA message;
    RzUtilsFormatErrorMsg(ERROR_FILE_NOT_FOUND, &message);
    // rfind from position 0 succeeds only at the start, so the message must begin with " error =
    // 2: ". 2 is the value of ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(std::string(message).rfind(" error = 2: ", 0), 0u);
    corvtest::LogBesideProgram();

    std::string text = ReadFile(path);
    EXPECT_NE(text.find("  through the import library 1\r\n"), std::string::npos);
    // The error line is the formatted call text, then "failed;", then the same message
    // RzUtilsFormatErrorMsg returned.
    EXPECT_NE(text.find("  Open(x) failed;" + std::string(message)), std::string::npos);
    EXPECT_NE(text.find("  perf 100%\r\n"), std::string::npos);
    EXPECT_STREQ(s_strLogFile, "");  // never the path in use
}

TEST_F(Exports, ProgramPaths) {
    EXPECT_STRNE(GetIEPath(), "");
    std::string wscript = GetWScriptExePath();
    // The returned wscript path must exist on disk.
    EXPECT_NE(GetFileAttributesA(wscript.c_str()), INVALID_FILE_ATTRIBUTES) << wscript;
}

// The export monitor links the database-creation prompt by its decorated name, which encodes the
// parameter types.
TEST_F(Exports, DatabaseCreationPrompt) {
    HMODULE dll = GetModuleHandleA("CorvCli.dll");
    EXPECT_NE(GetProcAddress(dll, "_Z20PromptAndCreateSSODBP4IEFSPPwS2_PbbP6HWND__"), nullptr);
    HMODULE owner = nullptr;
    // Besides the export by name, the symbol the test linked against must resolve inside
    // CorvCli.dll.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<const char*>(&PromptAndCreateSSODB), &owner));
    EXPECT_EQ(owner, dll);
    // Without a credential manager it asks nothing and hands out nothing.
    BSTR userName = nullptr, password = nullptr;
    // Starts true so that the expectation below shows the flag is left as it was.
    bool goToConfiguration = true;
    EXPECT_FALSE(PromptAndCreateSSODB(nullptr, &userName, &password, &goToConfiguration, true, nullptr));
    EXPECT_EQ(userName, nullptr);
    EXPECT_EQ(password, nullptr);
    EXPECT_TRUE(goToConfiguration);
}

}  // namespace
