// The export directory's clean-up through the script object: real files, aged with SetFileTime.
#include <gtest/gtest.h>

#include <algorithm>

#include "CSSOScript.h"
#include "RequestKey.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;

// Each test gets a fresh script object after the base fixture has set up the export directory;
// TearDown releases it before the base fixture's own TearDown runs.
class Cleanup : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        script = Make<CSSOScript, ISSOScript>();
        ASSERT_TRUE(script);
    }
    void TearDown() override {
        script.Release();
        ExportDirTest::TearDown();
    }

    // A file of the export directory whose last write lies that many seconds back.
    void Aged(const std::string& name, LONGLONG seconds) {
        ASSERT_TRUE(WriteFile(Path(name), "x"));
        SetAge(Path(name), seconds);
    }
    static void SetAge(const std::string& path, LONGLONG seconds) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t;
        t.LowPart = now.dwLowDateTime;
        t.HighPart = now.dwHighDateTime;
        // FILETIME counts 100-nanosecond units, so each second is 10,000,000 of them: an age of 46
        // seconds takes 460,000,000 off the current time.
        t.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ULL;
        FILETIME then = {t.LowPart, t.HighPart};
        // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open a directory as well, which the
        // "a.nr.xml" folder in OnlyKeyFilesGoAndOthersStay needs; FILE_WRITE_ATTRIBUTES is the
        // access SetFileTime needs.
        HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        // Only the last write time moves; the null creation and access times stay as they are.
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
        CloseHandle(file);
    }
    // A key base of an XML request ("X" and a GUID).
    static std::string Key() {
        const std::string name = NewRequestKey(true).GetString();
        // Takes kKeyFileSuffix off the full key name, so callers can append ".nr.xml" or change
        // the first letter themselves.
        return name.substr(0, name.size() - strlen(kKeyFileSuffix));
    }

    // Sorted so comparisons do not depend on the order FindNextFileA yields; an empty list comes
    // back if the search cannot start.
    std::vector<std::string> Left() {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA((exportDir + "\\*").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::string name = data.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileA(search, &data));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    CComPtr<ISSOScript> script;
};

TEST_F(Cleanup, OldKeyFilesGoByTheConfiguredAge) {
    struct Case {
        const char* setting;  // "TimeOutMinutes"; nullptr: not set
        DWORD minutes;
        LONGLONG ageMinutes;  // the age that goes and the one just below it stays
    } cases[] = {{nullptr, 0, 120}, {"TimeOutMinutes", 0, 120}, {"TimeOutMinutes", 30, 30},
                 {"TimeOutMinutes", 900, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        if (c.setting) machine.SetDWORD(c.setting, c.minutes);
        // The young name has "L" in place of the key's "X".
        const std::string old = Key() + ".nr.xml", young = "L" + Key().substr(1) + ".nr.xml";
        // For the 30-minute case the old file is 1805 seconds old and goes, and the young one is
        // 1770 seconds old and stays.
        Aged(old, c.ageMinutes * 60 + 5);
        Aged(young, c.ageMinutes * 60 - 30);
        EXPECT_EQ(S_OK, script->DeleteNrXmlFiles(FALSE));
        EXPECT_EQ(std::vector<std::string>{young}, Left());
        // Removing the young file leaves the directory empty, since the next case expects exactly
        // its own young file to remain.
        DeleteFileA(Path(young).c_str());
    }
}

TEST_F(Cleanup, OnlyKeyFilesGoAndOthersStay) {
    const std::string key = Key() + ".nr.xml";
    // Each of these names is close to a key file's name, and each is aged far past any limit, so
    // only its name can keep it.
    const std::vector<std::string> stay = {"DOV1.xml", "notes.xml", "Xnotakey.nr.xml", "a.nr.xml.bak", "L" + Key() + ".nr.xml"};
    for (const std::string& name : stay) Aged(name, 999999);
    // A directory with a key-like name must survive as well.
    ASSERT_TRUE(CreateDirectoryA(Path("a.nr.xml").c_str(), nullptr));
    SetAge(Path("a.nr.xml"), 999999);
    Aged(key, 1);
    // Ignoring the age takes even a fresh key file, and still nothing else.
    EXPECT_EQ(S_OK, script->DeleteNrXmlFiles(VARIANT_TRUE));
    std::vector<std::string> expected = stay;
    expected.push_back("a.nr.xml");
    EXPECT_EQ(Sorted(expected), Left());
}

TEST_F(Cleanup, ALockedKeyFileIsSkippedAndTheRestStillGo) {
    const std::string first = Key() + ".nr.xml", locked = Key() + ".nr.xml", last = Key() + ".nr.xml";
    for (const std::string& name : {first, locked, last}) Aged(name, 999999);
    // A share mode of 0 holds the file exclusively, so deleting it fails; the other two must still
    // be removed.
    HANDLE held = CreateFileA(Path(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(S_OK, script->DeleteNrXmlFiles(FALSE));
    EXPECT_EQ(std::vector<std::string>{locked}, Left());
    // The handle is closed only after the check, so the locked file is still there when Left runs.
    CloseHandle(held);
}

TEST_F(Cleanup, NothingGoesWhereTheSettingsSaySo) {
    struct Case {
        const char* name;
        std::function<void(corvtest::ConfigKey&)> set;
    } cases[] = {
        {"test flag 0x10 (key files only)", [](corvtest::ConfigKey& k) { k.SetDWORD("TestFlags", 0x10); }},
        {"product S", [](corvtest::ConfigKey& k) { k.SetString("DOVProduct", "S"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(user);
        // Called after each setting change, before the clean-up that is expected to remove
        // nothing.
        RzUtilsRefreshExportDir();
        const std::string key = Key() + ".nr.xml";
        Aged(key, 999999);
        EXPECT_EQ(S_OK, script->DeleteNrXmlFiles(VARIANT_TRUE));
        EXPECT_TRUE(Exists(Path(key)));
        DeleteFileA(Path(key).c_str());
        // Both settings are put back after every case, so each case only sees its own setting.
        user.SetDWORD("TestFlags", 0);
        user.SetString("DOVProduct", "A");
    }
    // Product S also keeps DeleteZEPTempFiles from removing an old .js file.
    user.SetString("DOVProduct", "S");
    RzUtilsRefreshExportDir();
    Aged("old.js", 999999);
    EXPECT_EQ(S_OK, script->DeleteZEPTempFiles(VARIANT_TRUE));
    EXPECT_TRUE(Exists(Path("old.js")));
}

TEST_F(Cleanup, TemporaryFilesGoAfter45Seconds) {
    // 46 seconds lies just past the 45-second limit and 30 seconds lies inside it; the "others"
    // are kept by their names despite their age.
    const std::vector<std::string> old = {"zepscr1.dat", "x.tmp", "BRU1A2.tmp.js", "CorvPPt.js"};
    const std::vector<std::string> young = {"zepscr2.dat", "y.tmp", "fresh.js"};
    const std::vector<std::string> others = {"keep.txt", "DOV1.xml", "script.jsx"};
    for (const std::string& name : old) Aged(name, 46);
    for (const std::string& name : young) Aged(name, 30);
    for (const std::string& name : others) Aged(name, 999999);
    EXPECT_EQ(S_OK, script->DeleteZEPTempFiles(FALSE));
    std::vector<std::string> expected = young;
    expected.insert(expected.end(), others.begin(), others.end());
    EXPECT_EQ(Sorted(expected), Left());
    // Ignoring the age takes the young ones as well.
    EXPECT_EQ(S_OK, script->DeleteZEPTempFiles(VARIANT_TRUE));
    EXPECT_EQ(Sorted(others), Left());
}

}  // namespace
