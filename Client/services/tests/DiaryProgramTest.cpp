// Finding the diary import program: the Brevik program under Program Files, Tolva's program by its
// registry value or by its "WinSys" text, and what is stored for each product.
#include <gtest/gtest.h>

#include <functional>

#include "DiaryProgram.h"
#include "RegistryKeys.h"
#include "RegistrySandbox.h"
#include "TestFolder.h"

namespace {

const char kTolvaKey[] = "Software\\Ostrel";

// Product C drives the registry search from "AppPath" under this key. The key is cleared before
// each case through m_tolva, so a value from an earlier case cannot be found again.
std::string ProgramFiles() {
    char folder[MAX_PATH] = {};
    ExpandEnvironmentStringsA("%ProgramFiles%", folder, MAX_PATH);
    return folder;
}

// Creates or truncates an empty file and reports whether that worked; it fails when the folder is
// missing. The arrange lambdas ignore the result, so a failed Touch shows only as a stored value
// that is missing.
bool Touch(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// The scan starts at index 3 to skip a drive root such as "C:\\". For "C:\\P\\DOV\\Brevik" it
// creates "C:\\P", then "C:\\P\\DOV", then the whole path. Errors for folders that already exist
// are ignored.
void MakeFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

class DiaryProgram : public corvtest::ConfigTest {
public:
    // Refuses to run when either program folder already exists, because TearDown deletes both
    // trees. It then switches the diary on and clears the m_tolva tree, so every test starts with
    // no program to find.
    void SetUp() override {
        for (const std::string& folder : {Brevik(), TolvaFolder()})
            ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str())) << folder << " belongs to the prefix";
        user.SetDWORD("DiaryOn", 1);
        m_tolva.Remove();
    }
    void TearDown() override {
        corvtest::RemoveTree(Brevik());
        // RemoveDirectoryA fails on a folder that is not empty, so "DOV" goes only when Brevik was
        // the last thing in it.
        RemoveDirectoryA((ProgramFiles() + "\\DOV").c_str());
        corvtest::RemoveTree(TolvaFolder());
    }

    corvtest::ConfigKey& User() { return user; }
    static std::string Brevik() { return ProgramFiles() + "\\DOV\\Brevik"; }
    static std::string TolvaFolder() { return ProgramFiles() + "\\DOV Tolva"; }
    // Lies in the scratch folder, so each case can build a different program layout at a path
    // known only at run time.
    std::string Server() const { return m_scratch.path() + "\\server"; }

    // "DiaryProgram" of the hive, "-" when there is none.
    static std::string Stored(const corvtest::ConfigKey& hive) {
        return hive.Has("DiaryProgram") ? hive.GetText("DiaryProgram") : "-";
    }

    corvtest::SavedKeyTree m_tolva{HKEY_LOCAL_MACHINE, kTolvaKey};
    corvtest::ScratchFolder m_scratch{"diary-program"};
};

TEST_F(DiaryProgram, ProgramFoundAndStoredPerProduct) {
    // Expected machine values for the Program Files search keep the folder unexpanded, as in
    // "%ProgramFiles%\\DOV\\Brevik\\Loadwell.exe". The Server() cases expect full paths.
    const std::string folded = "%ProgramFiles%";
    const struct Case {
        const char* name;
        const char* product;
        std::function<void(DiaryProgram*)> arrange;
        // An empty machineValue stands for a path under Server(); the loop works it out from the
        // case name.
        std::string machineValue;  // "-": none
        std::string userValue;
    } cases[] = {
        {"brevik", "A", [](DiaryProgram*) { MakeFolders(Brevik()); Touch(Brevik() + "\\Loadwell.exe"); },
         folded + "\\DOV\\Brevik\\Loadwell.exe", "-"},
        {"brevik missing", "A", [](DiaryProgram*) {}, "-", "-"},
        {"diary off", "A",
         [](DiaryProgram* t) {
             t->User().SetDWORD("DiaryOn", 0);
             MakeFolders(Brevik());
             Touch(Brevik() + "\\Loadwell.exe");
         },
         "-", "-"},
        {"product H", "H", [](DiaryProgram*) { MakeFolders(Brevik()); Touch(Brevik() + "\\Loadwell.exe"); }, "-", "-"},
        {"tolva by registry", "B",
         [](DiaryProgram* t) {
             MakeFolders(t->Server());
             Touch(t->Server() + "\\TolvaAct.exe");
             t->m_tolva.SetString("Tolva", "AppPath", t->Server());
         },
         "", "-"},
        {"tolva by winsys", "B",
         [](DiaryProgram* t) {
             MakeFolders(t->Server() + "\\Tolva");
             Touch(t->Server() + "\\Tolva\\TolvaAct.exe");
             t->m_tolva.SetString("Tolva", "AppPath", "C:\\no such tolva");
             MakeFolders(TolvaFolder());
             std::string text = "[net]\r\nserver=" + t->Server() + "\r\nport=1\r\n";
             HANDLE f = CreateFileA((TolvaFolder() + "\\WinSys").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             DWORD n = 0;
             WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
             CloseHandle(f);
         },
         "", "-"},
        {"winsys without server", "B",
         [](DiaryProgram*) {
             MakeFolders(TolvaFolder());
             Touch(TolvaFolder() + "\\WinSys");
         },
         "-", "-"},
        {"other product", "C", [](DiaryProgram*) {}, "-", "-"},
    };
    // Every case starts from nothing: both hives and m_tolva are cleared, and TearDown deletes the
    // folders. Without this, files left by "brevik" would satisfy "product H" or "diary off".
    for (const Case& c : cases) {
        m_savedUser.Remove();
        m_savedMachine.Remove();
        m_tolva.Remove();
        TearDown();
        user.SetDWORD("DiaryOn", 1);
        user.SetString("DOVProduct", c.product);
        c.arrange(this);
        diary::FindAndStoreDiaryProgram();
        std::string expected = c.machineValue;
        if (expected.empty()) {
            expected = std::string(c.name) == "tolva by registry" ? Server() + "\\TolvaAct.exe"
                                                                   : Server() + "\\Tolva\\TolvaAct.exe";
        }
        EXPECT_EQ(expected, Stored(machine)) << c.name;
        EXPECT_EQ(c.userValue, Stored(user)) << c.name;
        // Product "C" has DiaryOn turned to 0 by the search, and "diary off" keeps the 0 it set
        // itself. Every other case keeps 1, including those where nothing is found.
        EXPECT_EQ(std::string(c.product) == "C" ? 0u : (std::string(c.name) == "diary off" ? 0u : 1u),
                  user.GetDWORD("DiaryOn"))
            << c.name;
    }
}

// Product 'B' with a value already set: the one found replaces it for the user as well.
TEST_F(DiaryProgram, TolvaReplacesAnEarlierValue) {
    // The earlier user value is stored as REG_EXPAND_SZ and must be replaced.
    user.SetString("DOVProduct", "B");
    user.SetString("DiaryProgram", "C:\\old\\TolvaAct.exe", REG_EXPAND_SZ);
    MakeFolders(Server());
    Touch(Server() + "\\TolvaAct.exe");
    // "AppPath" here ends in a backslash, and the expected path still has exactly one before
    // TolvaAct.exe.
    m_tolva.SetString("Tolva", "AppPath", Server() + "\\");
    diary::FindAndStoreDiaryProgram();
    EXPECT_EQ(Server() + "\\TolvaAct.exe", Stored(user));
    EXPECT_EQ(Server() + "\\TolvaAct.exe", Stored(machine));
}

// A valid case takes the text after "server=" up to its line end and appends
// "\\Tolva\\TolvaAct.exe". A trailing backslash on the value is not doubled. A line without a line
// end, an empty value or a differently cased name yields false.
TEST(TolvaWinSys, ServerLine) {
    const struct {
        const char* text;
        const char* program;  // null: no usable value
    } cases[] = {
        {"server=D:\\Tolva\r\n", "D:\\Tolva\\Tolva\\TolvaAct.exe"},
        {"a=1\nserver=\\\\host\\share\\\nb=2\n", "\\\\host\\share\\Tolva\\TolvaAct.exe"},
        {"Server=D:\\x\r\n", nullptr},  // the name is case-sensitive
        {"server=D:\\no line end", nullptr},
        {"server=\r\n", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        CStringA program;
        EXPECT_EQ(c.program != nullptr, diary::TolvaProgramFromWinSys(c.text, &program)) << c.text;
        if (c.program) {
            EXPECT_STREQ(c.program, program.GetString());
        }
    }
}

// The search runs once per process: a later call changes nothing, whatever has changed since.
TEST_F(DiaryProgram, SearchesOncePerProcess) {
    // Product "C" makes the first call set DiaryOn to 0. The expectations hold only if no earlier
    // test in this process has already run the search.
    user.SetString("DOVProduct", "C");
    EXPECT_EQ(S_OK, diary::ValidateDiaryProgram());
    EXPECT_EQ(0u, user.GetDWORD("DiaryOn"));
    user.SetDWORD("DiaryOn", 1);
    EXPECT_EQ(S_OK, diary::ValidateDiaryProgram());
    EXPECT_EQ(1u, user.GetDWORD("DiaryOn"));
}

}  // namespace
