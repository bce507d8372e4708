/*
 * Tests the path helpers of PathUtils.h against the real file system, environment and shell
 * folders. They cover creating a directory chain, taking a path's folder, expanding environment
 * variables and known folders, folding the Program Files prefix back into %ProgramFiles%, file
 * existence and size, setting a file aside under a unique name, and backslashes inside double-byte
 * text. Tests that write to disk work inside a ScratchFolder. Expected shell folders come from
 * SHGetFolderPathA, so the results do not depend on where a machine keeps them.
 */
#include "PathUtils.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestFolder.h"

namespace {

using corvtest::ScratchFolder;

// Calls LogBesideProgram during static initialization, before any test runs.
const bool g_log = corvtest::LogBesideProgram();

// If the shell cannot give the folder, the test fails through EXPECT_EQ and gets an empty string
// back.
std::string ShellFolder(int csidl) {
    char folder[MAX_PATH + 1] = {};
    EXPECT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
    return folder;
}

bool IsFolder(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // A missing path gives INVALID_FILE_ATTRIBUTES, which would otherwise pass as a folder because
    // all its bits are set.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateDirectoryPath, ChainsAndFailures) {
    ScratchFolder scratch("mkdir");
    // Three levels that do not exist yet, created by a single call.
    std::string deep = scratch / "one\\two\\three";
    EXPECT_TRUE(RzUtilsCreateDirectoryPath(deep.c_str()));
    EXPECT_TRUE(IsFolder(deep));
    // A path that already exists counts as failure.
    EXPECT_FALSE(RzUtilsCreateDirectoryPath(deep.c_str()));  // it exists now
    EXPECT_FALSE(RzUtilsCreateDirectoryPath(nullptr));
    EXPECT_FALSE(RzUtilsCreateDirectoryPath("Q:\\x"));  // no such drive: stops at the root
}

// A folder comes back only when the path has one below a drive's root or a share. leaveOut drops
// the trailing backslash, and on failure the output stays as it was.
TEST(FolderOfPath, Table) {
    struct Case {
        const char* path;
        bool leaveOut;
        bool ok;
        const char* folder;
    } cases[] = {
        {"C:\\dir\\file.txt", false, true, "C:\\dir\\"},
        {"C:\\dir\\file.txt", true, true, "C:\\dir"},
        {"C:\\dir\\sub\\", false, true, "C:\\dir\\sub\\"},
        {"C:\\file.txt", false, false, "untouched"},  // a file in a drive's root
        {"\\x", false, false, "untouched"},
        {"file.txt", true, false, "untouched"},
        {"", false, false, "untouched"},
        {"\\\\srv\\share\\f", false, true, "\\\\srv\\share\\"},
    };
    for (const Case& c : cases) {
        CStringA folder = "untouched";
        EXPECT_EQ(RzUtilsGetFolderOfPath(CStringA(c.path), c.leaveOut, &folder), c.ok) << c.path;
        EXPECT_STREQ(folder, c.folder) << c.path;
    }
}

TEST(ExpandPath, EnvironmentAndKnownFolders) {
    const std::string appData = ShellFolder(CSIDL_APPDATA);
    const std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::string windows = ShellFolder(CSIDL_WINDOWS);
    char savedAppData[MAX_PATH] = {};
    bool hadAppData = GetEnvironmentVariableA("APPDATA", savedAppData, MAX_PATH) != 0;
    // With APPDATA removed from the environment, %APPDATA% can only resolve through the shell's
    // folder.
    SetEnvironmentVariableA("APPDATA", nullptr);  // only the shell knows it now
    // CORV_OUTER refers to CORV_INNER, which is set only afterwards, so the result also depends on
    // expanding the inner name once it is reached.
    SetEnvironmentVariableA("CORV_OUTER", "%CORV_INNER%\\outer");
    SetEnvironmentVariableA("CORV_INNER", "C:\\inner");

    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"%aPpDaTa%\\x", appData + "\\x"},
        {"%APPDATA%", appData},
        {"a%PROGRAMFILES%b", "a" + programFiles + "b"},
        {"%WinDir%\\system32", windows + "\\system32"},
        {"%CORV_OUTER%\\f", "C:\\inner\\outer\\f"},
        {"%CORV_UNKNOWN%\\f", "%CORV_UNKNOWN%\\f"},
        {"100%", "100%"},
        {"", ""},
        {"\\\\srv\\share\\x", "\\\\srv\\share\\x"},  // no drive connected under Wine
    };
    for (const Case& c : cases) {
        CStringA text = c.in;
        RzUtilsExpandPath(text);
        EXPECT_EQ(std::string(text), c.out) << c.in;
    }
    // APPDATA is put back only when it was set before the test.
    if (hadAppData) SetEnvironmentVariableA("APPDATA", savedAppData);
}

TEST(FoldProgramFilesPath, Table) {
    const std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    // The upper-case copy still folds, so the prefix is compared without regard to case.
    CStringA upper(programFiles.c_str());
    upper.MakeUpper();
    struct Case {
        std::string in;
        bool folded;
        std::string out;
    } cases[] = {
        {programFiles + "\\Corv\\RzLaunch.exe", true, "%ProgramFiles%\\Corv\\RzLaunch.exe"},
        {std::string(upper) + "\\X", true, "%ProgramFiles%\\X"},
        {"C:\\Other\\X", false, "C:\\Other\\X"},
        {"C:\\", false, "C:\\"},
    };
    for (const Case& c : cases) {
        CStringA text = c.in.c_str();
        EXPECT_EQ(RzUtilsFoldProgramFilesPath(text), c.folded) << c.in;
        EXPECT_EQ(std::string(text), c.out);
    }
}

TEST(FileFacts, ExistenceAndSize) {
    ScratchFolder scratch("files");
    std::string file = scratch / "data.bin";
    // The five bytes are written with plain Win32 calls, so the helpers are checked against the
    // file system itself.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "12345", 5, &written, nullptr);
    CloseHandle(h);

    EXPECT_TRUE(FileExists(file.c_str()));
    // FileExists is false for a folder.
    EXPECT_FALSE(FileExists(scratch.path().c_str()));  // a folder
    EXPECT_FALSE(FileExists((scratch / "missing").c_str()));
    EXPECT_EQ(GetFileSizeByName(file.c_str()), 5u);
    // A wildcard name gives the size of the file it matches, and 0 when nothing matches.
    EXPECT_EQ(GetFileSizeByName((scratch / "*.bin").c_str()), 5u);
    EXPECT_EQ(GetFileSizeByName((scratch / "*.none").c_str()), 0u);
}

// A file set aside keeps its bytes under a new name beside it and never replaces another file.
TEST(FileFacts, SetAsideNeverReplacesAFile) {
    ScratchFolder scratch("aside");
    const std::string file = scratch / "KelSSO.DAT";
    std::vector<std::string> names;
    // The same name is filled and set aside three times, each time within the same second.
    for (const char* bytes : {"first", "second", "third"}) {
        ASSERT_TRUE(corvtest::WriteWholeFile(file, bytes));
        const CStringA aside = SetFileAside(file.c_str(), "damaged");
        ASSERT_FALSE(aside.IsEmpty()) << GetLastError();
        // rfind with position 0 only tests the start: the new name must begin with the old name
        // followed by ".damaged-".
        EXPECT_EQ(std::string(aside).rfind(file + ".damaged-", 0), 0u) << aside.GetString();
        // The file leaves its old name, and only its new name keeps the bytes.
        EXPECT_FALSE(FileExists(file.c_str()));
        EXPECT_EQ(corvtest::ReadWholeFile(aside.GetString()), bytes);
        names.push_back(aside.GetString());
    }
    // Within the same second the names differ all the same, and each file keeps its own bytes.
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    EXPECT_NE(names[0], names[2]);
    EXPECT_EQ(corvtest::ReadWholeFile(names[0]), "first");

    // For a missing file the result is empty, and GetLastError holds ERROR_FILE_NOT_FOUND.
    EXPECT_TRUE(SetFileAside((scratch / "missing").c_str(), "damaged").IsEmpty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ReplaceBackslashWithDash, CountsAndDoubleByteText) {
    CStringA path = "C:\\Users\\me\\AppData";
    // Each of the three backslashes becomes a dash, and the count of replacements is returned.
    EXPECT_EQ(ReplaceBackslashWithDash(path), 3);
    EXPECT_STREQ(path, "C:-Users-me-AppData");
    CStringA empty;
    EXPECT_EQ(ReplaceBackslashWithDash(empty), 0);
    EXPECT_STREQ(empty, "");

    // In Shift-JIS, 0x95 0x5C is one character whose trail byte is "\".
    CStringA dbcs = "\x95\\\\x";
    EXPECT_EQ(ReplaceBackslashWithDash(dbcs, 932), 1);
    EXPECT_STREQ(dbcs, "\x95\\-x");
    // The bytes are "a", a backslash, 0x95 and a backslash. Under code page 932 the last backslash
    // is a trail byte, so index 1 is the last real backslash; under 1252 every byte is its own
    // character, which gives index 3.
    EXPECT_EQ(FindLastBackslash("a\\\x95\\", 932), 1);
    EXPECT_EQ(FindLastBackslash("a\\\x95\\", 1252), 3);
}

}  // namespace
