// CVLPort.exe's command line and start-up: registration and unregistration as the registry shows
// them, a start for another program (no window), command lines it must shrug off, and Internet
// Explorer's saved window placement, good and bad.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CVLPortGuids.h"
#include "CVLPortWindow.h"
#include "TypeLibKey.h"

using cvlporttest::CVLPortWindow;

namespace {

// NARROW_GUID2 turns its argument into a string inside braces. The two-level form makes the
// preprocessor expand CVLPORT_APPID to its value first, so the string holds the GUID itself and
// not the macro's name.
#define NARROW_GUID2(x) "{" #x "}"
#define NARROW_GUID(x) NARROW_GUID2(x)
// The AppID key under HKEY_CLASSES_ROOT. ExpectRegistered reads its default value as the program's
// name.
const std::string kAppIdKey = std::string("AppID\\") + NARROW_GUID(CVLPORT_APPID);
const std::string kLibId = NARROW_GUID(CVLPORT_LIBID);
// IWebBrowser2: the system's interface, which CVLPort's own unregistration must leave alone.
const char kWebBrowser2Key[] = "Interface\\{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}";
// Holds the "Window_Placement" value that SavedPlacementTest saves, overwrites and restores around
// each test.
const char kPlacementKey[] = "Software\\Microsoft\\Internet Explorer\\Main";

// Opening the key for reading is the test of existence, and the handle is closed at once. A key
// that exists but refuses KEY_READ also reports false.
bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string StringValue(HKEY root, const std::string& path, const char* name) {
    char value[512] = {};
    // One byte is held back, so the zeroed buffer always stays terminated.
    DWORD size = sizeof value - 1;
    if (RegGetValueA(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return "<none>";
    return value;
}

// Starts the program with the arguments and waits up to a minute, returning -2 if it never
// started. After the wait, no "CorvPPFrame" window of that process may exist.
long RunToEnd(const std::string& arguments) {
    CVLPortWindow run(arguments);
    if (!run.started()) return -2;
    const long code = run.process().Wait(60000);
    EXPECT_EQ(nullptr, cvlporttest::FindTopLevel(run.pid(), "CorvPPFrame")) << arguments << " showed a window";
    return code;
}

// Checks all the registration marks at once: the AppID default value, the AppID value under
// AppID\CVLPort.EXE, and the type library's file key. All are present when registered and absent
// otherwise. The system's IWebBrowser2 key must exist in both states.
void ExpectRegistered(bool registered) {
    EXPECT_EQ(registered ? "CVLPort" : "<none>", StringValue(HKEY_CLASSES_ROOT, kAppIdKey, nullptr));
    EXPECT_EQ(registered ? NARROW_GUID(CVLPORT_APPID) : "<none>",
              StringValue(HKEY_CLASSES_ROOT, "AppID\\CVLPort.EXE", "AppID"));
    EXPECT_EQ(registered, KeyExists(HKEY_CLASSES_ROOT, corvtest::TypeLibFileKey(kLibId)));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kWebBrowser2Key));
}

// The program's icon (group 128, also the frame's class icon) holds a 48, a 32 and a 16 pixel
// image; read from the built program's resources.
TEST(CVLPortStartTest, TheProgramIconHoldsThreeSizes) {
    // Full path of the running test executable; CVLPort.exe is looked for in the same folder.
    char self[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, self, MAX_PATH));
    std::string program(self);
    // Keeping everything up to rfind('\\') + 1 keeps the folder with its trailing backslash.
    program = program.substr(0, program.rfind('\\') + 1) + "CVLPort.exe";
    // The program is loaded as a data file, so its resources can be read without running its code.
    HMODULE image = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, image) << program;
    std::vector<int> sizes;
    // If group 128 is missing, sizes stays empty and the final comparison fails.
    if (HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(128), reinterpret_cast<LPCSTR>(RT_GROUP_ICON))) {
        // The group: reserved, type and count (three WORDs), then 14-byte entries that begin with
        // the width (0 for 256).
        const BYTE* group = static_cast<const BYTE*>(LockResource(LoadResource(image, found)));
        const DWORD bytes = SizeofResource(image, found);
        // The count is the little-endian WORD at bytes 4 and 5. A null pointer or a resource
        // shorter than the 6-byte header gives no entries.
        const WORD count = group && bytes >= 6 ? static_cast<WORD>(group[4] | group[5] << 8) : 0;
        // An entry is read only if all 14 of its bytes lie inside the resource. For example, three
        // entries need 6 + 3 × 14 = 48 bytes.
        for (WORD i = 0; i < count && 6u + 14u * (i + 1u) <= bytes; ++i) sizes.push_back(group[6 + 14 * i] ? group[6 + 14 * i] : 256);
    }
    FreeLibrary(image);
    // Sorted, so the order of the images in the group does not matter.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ((std::vector<int>{16, 32, 48}), sizes);
}

// The steps depend on order: each switch is checked against the state the one before it left. The
// spellings mix case and use both "/" and "-", so each form must be accepted.
TEST(CVLPortStartTest, RegistrationSwitchesAndAnOrdinaryStart) {
    // The system key must exist first; otherwise the later check that unregistration left it alone
    // would prove nothing.
    const bool webBrowser2Before = KeyExists(HKEY_CLASSES_ROOT, kWebBrowser2Key);
    ASSERT_TRUE(webBrowser2Before);
    RunToEnd("/Unregserver");
    ExpectRegistered(false);
    RunToEnd("-REGSERVER");
    ExpectRegistered(true);
    RunToEnd("/unregisterperuser");
    ExpectRegistered(false);
    {
        // An ordinary start registers again.
        CVLPortWindow shell;
        ASSERT_NE(nullptr, shell.WaitForFrame());
        ExpectRegistered(true);
        // The window is closed the way a person would close it, and the process must then exit
        // with code 0.
        PostMessageA(shell.frame(), WM_CLOSE, 0, 0);
        EXPECT_EQ(0, shell.process().Wait(20000));
    }
}

// Under /Embedding the process must still be running after two seconds (Wait gives -1) and show no
// frame. The test never closes it, so it is killed at the end.
TEST(CVLPortStartTest, EmbeddingStartsWithoutAWindowAndKeepsRunning) {
    CVLPortWindow server("/Embedding");
    ASSERT_TRUE(server.started());
    EXPECT_EQ(-1, server.process().Wait(2000));
    EXPECT_EQ(nullptr, cvlporttest::FindTopLevel(server.pid(), "CorvPPFrame"));
    server.process().Kill();
}

// Arguments the program does not serve: the window opens at about:blank all the same.
TEST(CVLPortStartTest, OtherArgumentsOpenTheWindowAtAboutBlank) {
    // Covers an unknown switch, a bare path, a switch with an argument, /dde and a 2000-character
    // argument. Each must still reach about:blank and exit with 0 after WM_CLOSE.
    for (const std::string& arguments : {std::string("/bogus"), std::string("C:\\quote.htm"), std::string("/p x.htm"),
                                         std::string("/dde"), std::string(2000, 'a')}) {
        // Only the first 20 characters go into the trace, so the long case stays readable.
        SCOPED_TRACE(arguments.substr(0, 20));
        CVLPortWindow shell(arguments);
        ASSERT_NE(nullptr, shell.WaitForFrame());
        PostMessageA(shell.frame(), WM_CLOSE, 0, 0);
        EXPECT_EQ(0, shell.process().Wait(20000));
    }
}

// Saves the user's Window_Placement value before each test and puts it back afterwards, deleting
// it if it was absent, so the cases may overwrite it freely.
class SavedPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This first call passes no buffer; it only learns the type and size.
        had = RegGetValueA(HKEY_CURRENT_USER, kPlacementKey, "Window_Placement", RRF_RT_ANY, &type, nullptr, &size) ==
              ERROR_SUCCESS;
        saved.resize(size);
        if (had) RegGetValueA(HKEY_CURRENT_USER, kPlacementKey, "Window_Placement", RRF_RT_ANY, &type, saved.data(), &size);
    }
    void TearDown() override {
        if (had) RegSetKeyValueA(HKEY_CURRENT_USER, kPlacementKey, "Window_Placement", type, saved.data(), size);
        else RegDeleteKeyValueA(HKEY_CURRENT_USER, kPlacementKey, "Window_Placement");
    }
    // Starts a fresh program, reads the frame's screen rectangle once it shows about:blank, then
    // closes it. An all-zero rectangle means the frame never appeared.
    RECT FrameRect() {
        CVLPortWindow shell;
        RECT rc = {};
        if (!shell.WaitForFrame()) return rc;
        GetWindowRect(shell.frame(), &rc);
        PostMessageA(shell.frame(), WM_CLOSE, 0, 0);
        shell.process().Wait(20000);
        return rc;
    }
    bool had = false;
    DWORD type = 0, size = 0;
    std::vector<BYTE> saved;
};

TEST_F(SavedPlacementTest, OnlyA44ByteBinaryValueMovesTheWindow) {
    // With no saved value the frame gets its standard rectangle, the baseline every rejected case
    // must match.
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kPlacementKey, "Window_Placement");
    const RECT standard = FrameRect();
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = {70, 60, 570, 460};
    // One buffer serves every case: the placement sits at its start and zeros follow, and each
    // case writes the first c.size bytes of it.
    std::vector<BYTE> big(1000, 0);
    memcpy(big.data(), &placement, sizeof placement);
    // sizeof(WINDOWPLACEMENT) is 44: three UINTs (12), two POINTs (16) and a RECT (16). Only a
    // REG_BINARY of exactly that size moves the window, to 500 by 400 at (70, 60).
    struct Case {
        const char* name;
        DWORD type;
        DWORD size;
        bool moves;
    } cases[] = {
        {"empty", REG_BINARY, 0, false},   {"43 bytes", REG_BINARY, 43, false}, {"45 bytes", REG_BINARY, 45, false},
        {"1000 bytes", REG_BINARY, 1000, false}, {"a string", REG_SZ, 44, false},   {"44 bytes", REG_BINARY, 44, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueA(HKEY_CURRENT_USER, kPlacementKey, "Window_Placement", c.type, big.data(), c.size));
        const RECT rc = FrameRect();
        const RECT expected = c.moves ? placement.rcNormalPosition : standard;
        EXPECT_EQ(expected.left, rc.left);
        EXPECT_EQ(expected.top, rc.top);
        EXPECT_EQ(expected.right, rc.right);
        EXPECT_EQ(expected.bottom, rc.bottom);
    }
}

}  // namespace
