// A damaged index (the engine's test switch makes every attach report it): the store starts the
// system's esentutl.exe to rebuild the file, hidden and without waiting, and finds nothing. A
// recorder program stands in for esentutl.exe in the system folder of the test prefix.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"

using storetest::Event;
using storetest::ScratchFolder;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::stringstream text(ReadText(path));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Waits until the file has at least count lines.
bool WaitForLines(const std::string& path, size_t count, DWORD ms = 20000) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(50))
        if (Lines(path).size() >= count) return true;
    return false;
}

void SetEnvironment(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// Puts the recorder in place of the system's esentutl.exe for the test's life. Never replaces a
// real esentutl.exe (on Windows the test is skipped).
class RecorderAsEsentutl {
public:
    RecorderAsEsentutl() {
        char system[MAX_PATH];
        GetSystemDirectoryA(system, MAX_PATH);
        target_ = std::string(system) + "\\esentutl.exe";
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string source = self;
        source = source.substr(0, source.rfind('\\') + 1) + "esentutl_recorder.exe";
        if (storetest::FileExists(target_) && ReadText(target_).find("CorvEsentutlRecorder") == std::string::npos)
            return;  // a real one
        usable_ = CopyFileA(source.c_str(), target_.c_str(), FALSE) != 0;
    }
    ~RecorderAsEsentutl() {
        if (!usable_) return;
        // The recorder may still be ending; its file can go once it has.
        for (int i = 0; i < 100 && !DeleteFileA(target_.c_str()); ++i) Sleep(100);
    }
    bool usable() const { return usable_; }

private:
    std::string target_;
    bool usable_ = false;
};

class IndexRepair : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override {
        SetEnvironment("CORV_ESENT_ATTACH_ERROR", "");
        SetEnvironment("CORV_RECORDER_LOG", "");
        SetEnvironment("CORV_RECORDER_HOLD", "");
    }
};

TEST_P(IndexRepair, ADamagedIndexStartsEsentutlOnceAndFindsNothing) {
    RecorderAsEsentutl recorder;
    if (!recorder.usable()) GTEST_SKIP() << "the system has an esentutl.exe of its own";

    ScratchFolder folder;
    std::string database = folder.Database();
    {
        volatile DWORD tick = CMSESE::kUnsetTick;
        CMSESE store(folder.path());
        store.LoadEseLibrary();
        CredentialRecords records(&store);
        records.SetStoreChangeTick(&tick);
        CStringA path;
        ASSERT_EQ(0, records.OpenSSODB('A', &path));
        long status = -7;
        records.PrivInsertRecord(CComBSTR(L"k"), CComBSTR(L"v"), 1, &status);
        ASSERT_EQ(0, status);
    }

    std::string log = folder.File("launches.txt");
    Event hold;
    SetEnvironment("CORV_RECORDER_LOG", log);
    SetEnvironment("CORV_RECORDER_HOLD", hold.name());
    SetEnvironment("CORV_ESENT_ATTACH_ERROR", GetParam());

    volatile DWORD tick = CMSESE::kUnsetTick;
    CMSESE store(folder.path());
    store.LoadEseLibrary();
    CredentialRecords records(&store);
    records.SetStoreChangeTick(&tick);
    auto lookup = [&records] {
        CComBSTR value;
        long status = -7;
        records.PrivLookupRecord(CComBSTR(L"k"), &value, &status);
        return status;
    };

    CStringA path;
    EXPECT_EQ(0, records.OpenSSODB('A', &path)) << "the login code then finds no master record";
    EXPECT_EQ(kRecordNotFoundStatus, lookup());
    ASSERT_TRUE(WaitForLines(log, 1)) << "esentutl was not started";
    std::string expected = "/d \"" + database + "\" /t \"" + folder.File("temp_KelSSO.DAT") + "\"|" +
                           std::to_string(SW_HIDE);
    EXPECT_EQ(std::vector<std::string>{expected}, Lines(log));

    // While the utility runs, failing attaches do not start it again.
    EXPECT_EQ(0, records.OpenSSODB('A', &path));
    EXPECT_EQ(kRecordNotFoundStatus, lookup());
    Sleep(300);
    EXPECT_EQ(1u, Lines(log).size());

    // Once it has ended, the next failing attach starts it again.
    hold.Set();
    ASSERT_TRUE(WaitForLines(log, 2));
    bool startedAgain = false;
    for (int i = 0; i < 100 && !startedAgain; ++i) {
        EXPECT_EQ(kRecordNotFoundStatus, lookup());
        startedAgain = WaitForLines(log, 3, 100);
    }
    EXPECT_TRUE(startedAgain);
    ASSERT_TRUE(WaitForLines(log, 4)) << "the second recorder did not end";

    // Nothing was changed: with the index sound again, the record is there.
    SetEnvironment("CORV_ESENT_ATTACH_ERROR", "");
    EXPECT_EQ(0, lookup());
}

INSTANTIATE_TEST_SUITE_P(Table, IndexRepair, ::testing::Values("-1413", "-1414"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[4] == '3' ? "PrimaryIndex" : "SecondaryIndex");
                         });

}  // namespace
