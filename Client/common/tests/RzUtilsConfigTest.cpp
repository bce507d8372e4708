// The named configuration accessors: defaults, limits, hives, caches and setters.
#include "RzUtils.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <functional>
#include <string>

#include "PathUtils.h"
#include "RegistrySandbox.h"

namespace {

using corvtest::ConfigTest;

// Asks the shell for the current path of a special folder. The buffer starts zeroed, so the result
// is a terminated string even if the call writes nothing; a failed lookup is recorded as a test
// failure but does not stop the test.
std::string ShellFolder(int csidl) {
    char folder[MAX_PATH + 1] = {};
    EXPECT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
    return folder;
}

// Builds the comparison text for expanded paths by resolving %VAR% references against this
// process's environment, within the zeroed 1024-byte buffer.
std::string Expanded(const char* text) {
    char out[1024] = {};
    ExpandEnvironmentStringsA(text, out, sizeof out);
    return out;
}

// The tests below write values through the fixture's user and machine keys and clear those hives
// through m_savedUser and m_savedMachine.
class Defaults : public ConfigTest {};

// Each row writes one value to one hive and checks one accessor. The rows show these rules: a
// missing or zero value falls back to the default (timeout 120, lockout 900, inactive days 90); a
// timeout of 1 is kept; a timeout of 601 or 0xFFFFFFFF is clamped to 600; and LogLevel is read
// from the user hive only, so a machine value of 1 still gives 0.
TEST_F(Defaults, NumbersAndTheirLimits) {
    // Each accessor is wrapped in a lambda so the table can hold them all as the same
    // std::function type. The timeout uses the user-then-machine rule.
    auto timeout = [] { return RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE); };
    auto lockout = [] { return RzUtilsGetFailedLoginLockoutSeconds(); };
    auto inactive = [] { return RzUtilsGetInactiveDaysLockout(); };
    auto port = [] { return RzUtilsGetKWServerPort(); };
    auto logOption = [] { return RzUtilsGetLogOption(); };
    auto updateState = [] { return RzUtilsGetUpdateState(); };
    // Any row with this stored value writes nothing, so the accessor sees an empty hive. Because
    // of this, the sentinel itself cannot be tested as a stored value.
    const DWORD kMissing = 0xDEADBEEF;  // the value is not written
    struct Case {
        const char* name;
        bool inMachine;
        DWORD stored;
        std::function<unsigned long()> read;
        unsigned long expected;
    } cases[] = {
        {"TimeOutMinutes", false, kMissing, timeout, 120},
        {"TimeOutMinutes", false, 0, timeout, 120},
        {"TimeOutMinutes", false, 1, timeout, 1},
        {"TimeOutMinutes", true, 600, timeout, 600},
        {"TimeOutMinutes", false, 601, timeout, 600},
        {"TimeOutMinutes", false, 0xFFFFFFFF, timeout, 600},
        {"FailedLoginLockoutSeconds", false, kMissing, lockout, 900},
        {"FailedLoginLockoutSeconds", false, 0, lockout, 900},
        {"FailedLoginLockoutSeconds", true, 30, lockout, 30},
        {"InactiveDaysLockout", false, kMissing, inactive, 90},
        {"InactiveDaysLockout", true, 0, inactive, 90},
        {"InactiveDaysLockout", false, 7, inactive, 7},
        {"CVLMServerPort", false, kMissing, port, 5050},
        {"CVLMServerPort", true, 8443, port, 8443},
        {"LogLevel", false, kMissing, logOption, 0},
        {"LogLevel", false, 1, logOption, 0x30003FFF},
        {"LogLevel", false, 2, logOption, 2},
        {"LogLevel", true, 1, logOption, 0},  // per-user only
        {"KelUpdateState", false, kMissing, updateState, 0},
        {"KelUpdateState", true, 2, updateState, 2},
    };
    // Both hives are cleared before each row, so no row sees a value left by an earlier one.
    for (const Case& c : cases) {
        // Failures are labelled with the value name, hive and stored number, for example
        // "TimeOutMinutes user 601".
        SCOPED_TRACE(std::string(c.name) + (c.inMachine ? " machine " : " user ") + std::to_string(c.stored));
        m_savedUser.Remove();
        m_savedMachine.Remove();
        if (c.stored != kMissing) (c.inMachine ? machine : user).SetDWORD(c.name, c.stored);
        EXPECT_EQ(c.read(), c.expected);
    }
}

// Both hives hold a value. The user-then-machine and user-only rules return the user's 30, and the
// machine-only rule returns the machine's 45.
TEST_F(Defaults, TimeoutFollowsTheCallersRule) {
    user.SetDWORD("TimeOutMinutes", 30);
    machine.SetDWORD("TimeOutMinutes", 45);
    EXPECT_EQ(RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE), 30u);
    EXPECT_EQ(RzUtilsGetTimeoutMinutes(CORVREG_MACHINE_ONLY), 45u);
    EXPECT_EQ(RzUtilsGetTimeoutMinutes(CORVREG_USER_ONLY), 30u);
}

// With nothing stored, the result is on. A machine 0 turns it off under user-then-machine, but the
// user-only rule never looks at the machine hive. Any nonzero user DWORD, such as 5, counts as on
// and overrides the machine value.
TEST_F(Defaults, AutoUpdateIsOnUnlessAHiveSaysOff) {
    EXPECT_TRUE(RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE));
    machine.SetDWORD("DoAutoUpdate", 0);
    EXPECT_FALSE(RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE));
    EXPECT_TRUE(RzUtilsGetDoAutoUpdate(CORVREG_USER_ONLY));
    user.SetDWORD("DoAutoUpdate", 5);
    EXPECT_TRUE(RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE));
    user.SetString("DoAutoUpdate", "0");  // the wrong type falls through to the machine's 0
    EXPECT_FALSE(RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE));
}

// Neither TestFlags nor LogLevel is read from the machine hive. With user flags 0x06, the masks
// 0x02 and 0x06 pass but 0x0E fails because bit 0x08 is clear, so every bit of the mask must be
// set. A mask of 0 passes even with nothing stored.
TEST_F(Defaults, TestFlagsAndLoggingSwitchArePerUser) {
    EXPECT_TRUE(RzUtilsIsTestFlagSet(0));
    EXPECT_FALSE(RzUtilsIsTestFlagSet(0x08));
    EXPECT_FALSE(IsLoggingEnabledA());
    machine.SetDWORD("TestFlags", 0x08);
    machine.SetDWORD("LogLevel", 1);
    EXPECT_FALSE(RzUtilsIsTestFlagSet(0x08));
    EXPECT_FALSE(IsLoggingEnabledA());
    user.SetDWORD("TestFlags", 0x06);
    user.SetDWORD("LogLevel", 0x10000001);
    EXPECT_TRUE(RzUtilsIsTestFlagSet(0x02));
    EXPECT_TRUE(RzUtilsIsTestFlagSet(0x06));
    EXPECT_FALSE(RzUtilsIsTestFlagSet(0x0E));
    EXPECT_TRUE(IsLoggingEnabledA());
}

// DiaryOn counts any nonzero DWORD, here 3, as on. SSOOption trims the surrounding blanks from " D
// " and returns the character 'D'. It returns 0 when no value is stored.
TEST_F(Defaults, DiaryFlagAndSSOOption) {
    EXPECT_FALSE(RzUtilsGetDiaryOnFlag());
    EXPECT_EQ(RzUtilsGetSSOOption(), 0);
    machine.SetDWORD("DiaryOn", 3);
    machine.SetString("SSOOption", " D ");
    EXPECT_TRUE(RzUtilsGetDiaryOnFlag());
    EXPECT_EQ(RzUtilsGetSSOOption(), 'D');
    user.SetString("SSOOption", "");
    EXPECT_EQ(RzUtilsGetSSOOption(), 0);  // the empty per-user value hides the machine's
}

class Product : public ConfigTest {};

// A nonempty machine DOVProduct decides the code: it is trimmed, and its first character is used
// as is, so " a " gives 'a', which has no name. An empty or missing product falls back to the user
// CVLSoftwareType. That value counts only if it is exactly "SW" after trimming ("sw" and "SWX"
// give 0). When both are set, as in the "E"/"SW" row, the product wins.
TEST_F(Product, CodeFromDOVProductOrSoftwareType) {
    // Here a null pointer means the row writes no value at all.
    const char* kMissing = nullptr;
    struct Case {
        const char* product;
        const char* softwareType;
        char code;
        const char* name;
    } cases[] = {
        {" a ", kMissing, 'a', "Unknown"},
        {"Brevik", kMissing, 'B', "Tolva"},
        {"E", "SW", 'E', "DOVLumen"},
        {"", "SW", 'S', "Corvanelink SSO"},
        {"", "sw", 0, "Unknown"},
        {kMissing, " SW ", 'S', "Corvanelink SSO"},
        {kMissing, "SWX", 0, "Unknown"},
        {kMissing, kMissing, 0, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product ? c.product : "(missing)") + "/" + (c.softwareType ? c.softwareType : "(missing)"));
        m_savedUser.Remove();
        m_savedMachine.Remove();
        if (c.product) machine.SetString("DOVProduct", c.product);
        if (c.softwareType) user.SetString("CVLSoftwareType", c.softwareType);
        EXPECT_EQ(RzUtilsGetDOVProductCode(), c.code);
        // The name depends only on the code, so the product text "Brevik" yields code 'B', whose
        // name is "Tolva".
        EXPECT_STREQ(ProdCodeToProdName(RzUtilsGetDOVProductCode()), c.name);
    }
}

// The codes[i] array is indexed against names[i]: 'S' maps to the first name, and 'A' to 'I' map
// to the rest in order, so 'C' gives "Cresk". Any other code, including lowercase 's' and 0, gives
// "Unknown".
TEST(ProductName, EveryCode) {
    const char* names[] = {"Corvanelink SSO", "Brevik", "Tolva", "Cresk", "CreskOnline", "DOVLumen",
                           "Pexa", "Ulto", "TolvaOnline", "Merid"};
    const char codes[] = "SABCDEFGHI";
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(ProdCodeToProdName(codes[i]), names[i]) << codes[i];
    EXPECT_STREQ(ProdCodeToProdName('J'), "Unknown");
    EXPECT_STREQ(ProdCodeToProdName(0), "Unknown");
    EXPECT_STREQ(ProdCodeToProdName('s'), "Unknown");
}

TEST(ClientFacts, UnderWine) {
    EXPECT_EQ(RzUtilsGetClientType(), 'A');
    EXPECT_FALSE(RzUtilsGetIs98());
    EXPECT_TRUE(RzUtilsUseIEForVelora());
}

// TearDown drops the cached export directory so that one test's value cannot leak into the next.
// AppData ends in "\" because the folder accessors return folders with a trailing backslash.
class Folders : public ConfigTest {
protected:
    void TearDown() override { RzUtilsRefreshExportDir(); }
    std::string AppData() { return ShellFolder(CSIDL_APPDATA) + "\\"; }
};

// The output replaces "previous" rather than adding to it. The Corvanelink folder is "DOV
// Services\Corvanelink\" under the roaming application data folder.
TEST_F(Folders, ApplicationData) {
    CStringA dir = "previous";
    RzUtilsGetCorvAppDataDir(&dir);
    EXPECT_EQ(std::string(dir), AppData() + "DOV Services\\Corvanelink\\");
    RzUtilsGetAppDataDir(&dir);
    EXPECT_EQ(std::string(dir), AppData());
}

// Product E always uses AppData\Rz\. Other products take the user ExportDir first, then the
// machine ExportDir, and add a trailing "\" only if it is missing. A missing value, or an empty
// user value, gives the Corvanelink AppData folder. With expand false the %VAR% text is returned
// as stored.
TEST_F(Folders, ExportDirectoryByProduct) {
    struct Case {
        const char* name;
        const char* product;
        const char* userDir;     // nullptr: missing
        const char* machineDir;  // nullptr: missing
        std::string unexpanded;
        std::string expanded;
    } cases[] = {
        {"product E ignores ExportDir", "E", "C:\\Exports", nullptr, AppData() + "Rz\\", AppData() + "Rz\\"},
        {"cached unexpanded with \\", "A", "%TEMP%\\corvexp", nullptr, "%TEMP%\\corvexp\\",
         Expanded("%TEMP%\\corvexp\\")},
        {"trailing \\ kept", "A", nullptr, "C:\\Machine\\", "C:\\Machine\\", "C:\\Machine\\"},
        {"missing", "A", nullptr, nullptr, AppData() + "DOV Services\\Corvanelink\\",
         AppData() + "DOV Services\\Corvanelink\\"},
        {"empty user value hides the machine's", "A", "", "C:\\Machine", AppData() + "DOV Services\\Corvanelink\\",
         AppData() + "DOV Services\\Corvanelink\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_savedUser.Remove();
        m_savedMachine.Remove();
        // The accessor caches its result, so without this refresh each row would get the first
        // row's directory.
        RzUtilsRefreshExportDir();
        // Every row writes DOVProduct, so the product rule is always set by the row itself.
        machine.SetString("DOVProduct", c.product);
        // The user value is stored as REG_EXPAND_SZ so that the expanding call has references to
        // resolve.
        if (c.userDir) user.SetString("ExportDir", c.userDir, REG_EXPAND_SZ);
        if (c.machineDir) machine.SetString("ExportDir", c.machineDir);
        CStringA dir;
        RzUtilsGetExportDir(&dir, false);
        EXPECT_EQ(std::string(dir), c.unexpanded);
        // The same cached entry gives expanded text here and unexpanded text in the call above, so
        // expansion happens on each call, not when the value is cached.
        RzUtilsGetExportDir(&dir, true);
        EXPECT_EQ(std::string(dir), c.expanded);
    }
    RzUtilsGetExportDir(nullptr, true);  // does nothing
}

// Once read, the directory stays "C:\First\" even after ExportDir changes and the user hive sets
// product E. After a refresh the new product rule applies, which shows that a user-hive DOVProduct
// is honoured.
TEST_F(Folders, ExportDirectoryIsCachedUntilRefreshed) {
    user.SetString("ExportDir", "C:\\First");
    CStringA dir;
    RzUtilsGetExportDir(&dir, false);
    EXPECT_STREQ(dir, "C:\\First\\");
    user.SetString("ExportDir", "C:\\Second");
    user.SetString("DOVProduct", "E");
    RzUtilsGetExportDir(&dir, false);
    EXPECT_STREQ(dir, "C:\\First\\");
    RzUtilsRefreshExportDir();
    RzUtilsGetExportDir(&dir, false);
    EXPECT_EQ(std::string(dir), AppData() + "Rz\\");
}

TEST_F(Folders, InstallDirectoryLaunchCommandAndVersion) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The install folder is the part of the test program's path before its last "\", with no
    // trailing backslash.
    std::string folder(exe, strrchr(exe, '\\'));
    SetEnvironmentVariableA("CORV_TEST_INSTALL", folder.c_str());
    // The launch command is returned with %CORV_TEST_INSTALL% expanded to that folder.
    machine.SetString("ZEPLaunchCMD", "%CORV_TEST_INSTALL%\\RzLaunch.exe");
    CStringA text;
    RzUtilsGetLaunchCommand(&text);
    EXPECT_EQ(std::string(text), folder + "\\RzLaunch.exe");

    // The install directory is cached for the process: this is the only test that fills it.
    machine.SetString("ZEPLaunchCMD", folder + "\\RzLaunch.exe -start");
    // The install directory is the launch command's program folder with a trailing "\", and the "
    // -start" argument is dropped.
    RzUtilsGetInstallDir(&text);
    EXPECT_EQ(std::string(text), folder + "\\");
    machine.SetString("ZEPLaunchCMD", "C:\\Elsewhere\\RzLaunch.exe");
    RzUtilsGetInstallDir(&text);
    EXPECT_EQ(std::string(text), folder + "\\");
    EXPECT_TRUE(UserCanWriteInstallDir());

    // The stored version has surrounding blanks, and the test expects them trimmed.
    user.SetString("Version", " 7.1.2.3 ");
    RzUtilsGetInstalledVersion(&text, true);
    EXPECT_STREQ(text, "7.1.2.3");
}

// Counts the subkeys of HKLM\Software before and after two writability probes. Equal counts show
// that each probe removed whatever it created, and the second call shows that a repeat probe still
// succeeds.
TEST(Writability, MachineHiveProbeLeavesNoKey) {
    auto count = [] {
        HKEY hKey = nullptr;
        DWORD subkeys = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
            RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
            RegCloseKey(hKey);
        }
        return subkeys;
    };
    DWORD before = count();
    EXPECT_TRUE(UserCanWriteHKLM());  // Wine gives every user the machine hive
    EXPECT_TRUE(UserCanWriteHKLM());
    EXPECT_EQ(count(), before);
}

class Setters : public ConfigTest {};

// The update state POSTPONED is stored as DWORD 2, and NONE deletes the value. A LaterDate of ""
// or nullptr also deletes it, including after "x" was set. For DiaryOn, the second argument
// selects the machine hive: false writes 1 to the user hive, while true writes 0 to the machine
// hive instead of deleting it. A null DiaryProgram leaves the user's earlier value in place.
TEST_F(Setters, MachineWideWhereWritable) {
    RzUtilsSetUpdateState(AUTOUPD_POSTPONED);
    EXPECT_EQ(machine.Get("KelUpdateState").first, DWORD(REG_DWORD));
    EXPECT_EQ(machine.GetDWORD("KelUpdateState"), 2u);
    RzUtilsSetUpdateState(AUTOUPD_NONE);
    EXPECT_FALSE(machine.Has("KelUpdateState"));

    RzUtilsSetLaterDate("2031-05-01");
    // The expected data is 11 bytes, which includes the terminating NUL that REG_SZ stores.
    EXPECT_EQ(machine.Get("LaterDate"), std::make_pair(DWORD(REG_SZ), std::string("2031-05-01", 11)));
    RzUtilsSetLaterDate("");
    EXPECT_FALSE(machine.Has("LaterDate"));
    RzUtilsSetLaterDate("x");
    RzUtilsSetLaterDate(nullptr);
    EXPECT_FALSE(machine.Has("LaterDate"));

    RzUtilsSetDiaryOnFlag(true, false);
    RzUtilsSetDiaryOnFlag(false, true);
    EXPECT_EQ(user.GetDWORD("DiaryOn"), 1u);
    EXPECT_TRUE(machine.Has("DiaryOn"));
    EXPECT_EQ(machine.GetDWORD("DiaryOn"), 0u);

    RzUtilsSetDiaryProgram("%ProgramFiles%\\Diary\\import.exe", true);
    RzUtilsSetDiaryProgram("C:\\user.exe", false);
    RzUtilsSetDiaryProgram(nullptr, false);
    EXPECT_EQ(machine.Get("DiaryProgram").first, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(machine.GetText("DiaryProgram"), "%ProgramFiles%\\Diary\\import.exe");
    EXPECT_EQ(user.GetText("DiaryProgram"), "C:\\user.exe");
}

// The flag and email setters store REG_EXPAND_SZ, and Role is stored as REG_SZ. The getters return
// 0 on success, expand references ("m=%CORV_TEST_FLAG%" becomes "m=expanded") and trim blanks (" u
// " becomes "u"). SetUserRole(nullptr) leaves "Producer" in place.
TEST_F(Setters, FlagsEmailAndRole) {
    SetEnvironmentVariableA("CORV_TEST_FLAG", "expanded");
    RzUtilsSetCORVMachineFlags(CStringA("m=%CORV_TEST_FLAG%"));
    RzUtilsSetCORVUserFlags(CStringA(" u "));
    RzUtilsSetUserEmailAddress(CStringA("agent@example.com"));
    RzUtilsSetUserRole("Producer");
    RzUtilsSetUserRole(nullptr);
    EXPECT_EQ(machine.Get("MiscFlags").first, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(user.Get("MiscFlags").first, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(user.Get("EmailAddress").first, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(user.Get("Role"), std::make_pair(DWORD(REG_SZ), std::string("Producer", 9)));

    CStringA text;
    EXPECT_EQ(RzUtilsGetCORVMachineFlags(&text), 0);
    EXPECT_STREQ(text, "m=expanded");
    EXPECT_EQ(RzUtilsGetCORVUserFlags(&text), 0);
    EXPECT_STREQ(text, "u");
    EXPECT_EQ(RzUtilsGetUserEmailAddress(&text), 0);
    EXPECT_STREQ(text, "agent@example.com");

    // An empty flag text is stored as a one-byte REG_EXPAND_SZ holding only NUL, not deleted. Once
    // the user key itself is gone, the getter returns ERROR_PATH_NOT_FOUND and empties the output.
    RzUtilsSetCORVMachineFlags(CStringA());
    EXPECT_EQ(machine.Get("MiscFlags"), std::make_pair(DWORD(REG_EXPAND_SZ), std::string(1, '\0')));
    m_savedUser.Remove();
    EXPECT_EQ(RzUtilsGetCORVUserFlags(&text), ERROR_PATH_NOT_FOUND);
    EXPECT_STREQ(text, "");
}

class Urls : public ConfigTest {};

TEST_F(Urls, ServerManagementAndUpdate) {
    const std::string kDefault = CORV_DEFAULT_SERVER_URL;
    struct Case {
        const char* server;
        const char* management;
        const char* update;
        std::string serverURL, managementURL, updateURL;
    } cases[] = {
        {nullptr, nullptr, nullptr, kDefault, kDefault + "/index.asp?page=manage", kDefault},
        {"", "", "", kDefault, kDefault + "/index.asp?page=manage", kDefault},
        {"svc.example", nullptr, nullptr, "https://svc.example", "https://svc.example/index.asp?page=manage",
         "https://svc.example"},
        {"http://svc.example", "http://m.example/manage", "upd.example", "https://svc.example",
         "https://m.example/manage", "https://upd.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverURL);
        // Only the user hive is cleared, because the rows write only there.
        m_savedUser.Remove();
        if (c.server) user.SetString("Server", c.server);
        if (c.management) user.SetString("ManagementPage", c.management);
        if (c.update) user.SetString("UpdateServer", c.update);
        CStringA url = "previous";
        EXPECT_EQ(RzUtilsGetCorvServerURL(&url), 0);
        EXPECT_EQ(std::string(url), c.serverURL);
        EXPECT_EQ(RzUtilsGetCorvManagementURL(&url), 0);
        EXPECT_EQ(std::string(url), c.managementURL);
        EXPECT_EQ(RzUtilsGetUpdateServer(&url), 0);
        EXPECT_EQ(std::string(url), c.updateURL);
    }
}

}  // namespace
