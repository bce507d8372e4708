// The older store's library loader and conversion, with the credential manager made by class id in
// a process of its own per case (the installation folder is read once per process) on the
// profile's own store, which each test puts aside: where WMX.DLL is loaded from and where not, its
// result texts, DBTOESE on older, database, missing, damaged and locked files and in the SSO options,
// conversions killed at random moments, and the next login after each state such a kill leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BuiltInLogin.h"
#include "CWmxLibrary.h"
#include "EFSTestSupport.h"
#include "OlderStoreFixture.h"
#include "PathUtils.h"
#include "StoreFiles.h"
#include "StoreTestSupport.h"

namespace {

const bool kLogsToScratchFile = storetest::LogToScratchFile();

const char kChildFolder[] = "conversion_child";
const char kChildName[] = "conversion_test_child.exe";

typedef std::map<std::string, std::string> Answers;

std::string ChildPath() { return corvtest::ProgramBeside(kChildFolder) + "\\" + kChildName; }

// A started child that is ended when it goes out of scope.
class ChildProcess {
public:
    ChildProcess(const std::string& exe, const std::string& arguments, const std::string& folder = std::string()) {
        std::string command = storetest::Quoted(exe) + " " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
        }
    }
    ~ChildProcess() {
        if (!m_process) return;
        Kill();
        CloseHandle(m_process);
    }
    bool started() const { return m_process != nullptr; }
    void Kill() {
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 30000);
    }
    long Wait() {
        if (WaitForSingleObject(m_process, 120000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<long>(code);
    }
    bool WaitFor(const storetest::Event& event) {
        HANDLE both[2] = {event.handle(), m_process};
        return WaitForMultipleObjects(2, both, FALSE, 120000) == WAIT_OBJECT_0;
    }

private:
    HANDLE m_process = nullptr;
};

Answers RunChild(const std::string& verb, const std::string& exe = ChildPath(), const std::string& folder = std::string()) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + corvtest::UniqueName("conversion-child") + ".txt";
    logintest::ResultFile answers(path);
    ChildProcess child(exe, verb + " " + storetest::Quoted(path), folder);
    EXPECT_TRUE(child.started()) << exe;
    EXPECT_EQ(0, child.Wait()) << verb;
    Answers read = answers.Read();
    DeleteFileA(path.c_str());
    return read;
}

bool Copy(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE; }

storetest::Contents Sorted(storetest::Contents contents) {
    std::sort(contents.begin(), contents.end());
    return contents;
}

// The master login of each SSO option that has a store: a user-chosen one in 'A', the built-in one
// in the option without a letter.
struct OptionLogin {
    const char* option;
    logintest::MasterLogin login;
};
const OptionLogin kOptionLogins[] = {{"A", logintest::kLoginA}, {"", {kBuiltInMasterUserNameW, kBuiltInMasterPasswordW}}};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---- where the library is loaded from ----

class WmxLoad : public corvtest::ConfigTest {};

TEST_F(WmxLoad, FromTheInstallationAndProgramFoldersOnly) {
    enum class Place { Installation, Program, Current };
    // How the launch command names its program in the installation folder.
    enum class Launch { Plain, Quoted, Environment };
    struct {
        const char* what;
        const char* library;  // beside this test, copied as WMX.DLL; none: no library anywhere
        Place place;
        int loaded;  // with all 40 entries
        int module;
        Launch launch;
    } cases[] = {
        {"the installation folder", "WMX.DLL", Place::Installation, 1, 1, Launch::Plain},
        {"the installation folder, program quoted", "WMX.DLL", Place::Installation, 1, 1, Launch::Quoted},
        {"the installation folder, environment string", "WMX.DLL", Place::Installation, 1, 1, Launch::Environment},
        {"the program's folder", "WMX.DLL", Place::Program, 1, 1, Launch::Plain},
        {"only the current folder", "WMX.DLL", Place::Current, 0, 0, Launch::Plain},
        {"no library", nullptr, Place::Installation, 0, 0, Launch::Plain},
        {"a library lacking an entry", "wmx_lacking_version.dll", Place::Installation, 0, 1, Launch::Plain},
        {"a library lacking wmx_udt", "wmx_lacking_udt.dll", Place::Installation, 0, 0, Launch::Plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storetest::ScratchFolder installation, elsewhere;
        // The launch command names the installation folder in every case; it holds the library
        // only in the installation cases. The child inherits the environment string's variable.
        const std::string program = installation.File("RzLaunch.exe");
        SetEnvironmentVariableA("CORV_TEST_INSTALLATION", program.substr(0, program.rfind('\\')).c_str());
        user.SetString("ZEPLaunchCMD", c.launch == Launch::Quoted        ? "\"" + program + "\" bypassautoupdate"
                                       : c.launch == Launch::Environment ? "%CORV_TEST_INSTALLATION%\\RzLaunch.exe"
                                                                         : program);
        const std::string folder = c.place == Place::Installation ? installation.File("") : elsewhere.File("");
        if (c.library) {
            ASSERT_TRUE(Copy(corvtest::ProgramBeside(c.library), folder + "WMX.DLL"));
        }
        std::string exe = ChildPath();
        if (c.place == Place::Program) {
            exe = elsewhere.File(kChildName);
            ASSERT_TRUE(Copy(ChildPath(), exe));
            ASSERT_TRUE(Copy(corvtest::ProgramBeside(kChildFolder) + "\\esent.dll", elsewhere.File("esent.dll")));
        }
        Answers answers = RunChild("load", exe, c.place == Place::Current ? elsewhere.File("") : std::string());
        EXPECT_EQ(std::to_string(c.loaded), answers["loaded"]);
        EXPECT_EQ(std::to_string(c.module), answers["module"]);
        if (c.loaded) {
            EXPECT_EQ(std::to_string(WMX_LIBRARY_VERSION), answers["version"]);
            EXPECT_EQ("7", answers["build"]);
            EXPECT_EQ(Lower(folder + "WMX.DLL"), Lower(answers["path"]));
        }
    }
    SetEnvironmentVariableA("CORV_TEST_INSTALLATION", nullptr);
}

TEST(WmxResultText, NamesEachCodeOfTheTableAndNoOther) {
    struct {
        long code;
        const char* text;
    } cases[] = {
        {0, "Successful"},           {1, "Not a Holvar file"},      {7, "File corrupt"},
        {15, "Inconsistent key segment definitions"},             {33, "Max files open"},
        {46, "Access to file denied"}, {99, "Time-out"},            {18000, "Holvar DLL not loaded"},
        {18001, "Operation canceled"}, {16, "Unknown result code"}, {-7, "Unknown result code"},
        {18002, "Unknown result code"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.text, CWmxLibrary::ResultText(c.code)) << c.code;
}

// ---- the conversion ----

// The profile's store and its PRECONVERT put aside, an installation folder with the library named
// by the launch command, SSO option 'A'.
class Conversion : public efstest::EFSTest {
protected:
    void SetUp() override {
        const std::string folder = Preconvert().substr(0, Preconvert().rfind('\\'));
        RzUtilsCreateDirectoryPath(folder.c_str());
        m_preconvertAside = MoveFileExA(Preconvert().c_str(), (Preconvert() + ".aside").c_str(),
                                        MOVEFILE_REPLACE_EXISTING) != FALSE;
        ASSERT_TRUE(Copy(corvtest::ProgramBeside("WMX.DLL"), m_installation.File("WMX.DLL")));
        user.SetString("ZEPLaunchCMD", m_installation.File("RzLaunch.exe"));
        user.SetString("SSOOption", "A");
    }
    void TearDown() override {
        DeleteFileA(Preconvert().c_str());
        storetest::DeleteSetAsideFiles(Folder());
        if (m_preconvertAside) MoveFileExA((Preconvert() + ".aside").c_str(), Preconvert().c_str(), MOVEFILE_REPLACE_EXISTING);
    }

    std::string Database() const { return m_store.path().GetString(); }
    std::string Folder() const { return Database().substr(0, Database().rfind('\\') + 1); }
    std::string Preconvert() const {
        std::string path = Database();
        return path.substr(0, path.rfind('\\') + 1) + "KelSSO.PRECONVERT";
    }
    unsigned long ConvertInChild() {
        Answers answers = RunChild("convert");
        return strtoul(answers["hr"].c_str(), nullptr, 10);
    }
    // The database's records, stored key and value, in byte order.
    storetest::Contents Stored() {
        CMSESE store;
        store.LoadEseLibrary();
        return Sorted(storetest::ReadContents(store));
    }
    static storetest::Contents Expected(const std::vector<olderstore::Record>& records) {
        storetest::Contents contents;
        for (const auto& record : records) contents.emplace_back(record.key, record.value);
        return Sorted(contents);
    }
    // The database's records without the time record that a login writes.
    storetest::Contents StoredWithoutLoginTime() {
        storetest::Contents stored = Stored();
        stored.erase(std::remove_if(stored.begin(), stored.end(), [](const auto& r) { return r.first == "LastLoginKey"; }),
                     stored.end());
        return stored;
    }

    // The next login of the option in a process of its own, which reads sites 0 .. sites-1 through
    // its session: it succeeds without asking for a master login, every site reads right, and no
    // file that held records is gone.
    // True when all of that held.
    bool ExpectTheNextLoginReadsEverySite(const OptionLogin& option, int sites, int expectedRead = -1) {
        user.SetString("SSOOption", option.option);
        efstest::EndSharedSession(m_store.mapping());
        efstest::UnsetStoreChangeTick(m_store.mapping());
        const std::vector<storetest::StoreFile> before = storetest::StoreFilesIn(Folder());

        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        const std::string path = std::string(temp) + corvtest::UniqueName("conversion-login") + ".txt";
        logintest::ResultFile result(path);
        Answers answers;
        {
            ChildProcess child(ChildPath(), "login " + storetest::Quoted(path) + " " +
                                                std::string(CStringA(option.login.userName).GetString()) + " " +
                                                std::string(CStringA(option.login.password).GetString()) + " " +
                                                std::to_string(sites));
            EXPECT_TRUE(child.started());
            EXPECT_EQ(0, child.Wait());
            answers = result.Read();
        }
        DeleteFileA(path.c_str());
        const std::string read = std::to_string(expectedRead < 0 ? sites : expectedRead);
        EXPECT_NE("0", answers["handle"]) << "option '" << option.option << "', error " << answers["error"];
        EXPECT_EQ("0", answers["dialogs"]) << "the login asked for a new master login";
        EXPECT_EQ(read, answers["read"]) << "sites read right";
        const bool nothingRemoved = storetest::ExpectNothingRemoved(before, storetest::StoreFilesIn(Folder()));
        return answers["handle"] != "0" && answers["dialogs"] == "0" && answers["read"] == read && nothingRemoved;
    }

    // A record into the product's store as the credential manager writes it.
    long Insert(const olderstore::Record& record) {
        CMSESE store;
        store.LoadEseLibrary();
        CredentialRecords records(&store);
        long status = -7;
        records.PrivInsertRecord(CComBSTR(record.key.c_str()), CComBSTR(record.value.c_str()),
                                 static_cast<long>(record.value.size()), &status);
        return status;
    }
    // A database file as the engine leaves it when its maker ends between the database and its
    // table: it attaches, but holds no SSODB.
    static void WriteDatabaseWithoutItsTable(const std::string& path) {
        JET_INSTANCE instance = JET_instanceNil;
        ASSERT_GE(JetCreateInstance(&instance, corvtest::UniqueName("conversion-test").c_str()), 0);
        ASSERT_GE(JetInit(&instance), 0);
        JET_SESID session = JET_sesidNil;
        ASSERT_GE(JetBeginSession(instance, &session, nullptr, nullptr), 0);
        JET_DBID database = JET_dbidNil;
        EXPECT_GE(JetCreateDatabase(session, path.c_str(), nullptr, &database, JET_bitDbRecoveryOff | JET_bitDbShadowingOff), 0);
        JetEndSession(session, 0);
        JetTerm(instance);
    }

    efstest::ProductStoreAside m_store;
    storetest::ScratchFolder m_installation;
    bool m_preconvertAside = false;
};

TEST_F(Conversion, DBTOESEConvertsOnlyAReadableOlderStoreAndOtherwiseTouchesNothing) {
    enum class File { Older, Database, None, Damaged, Locked, HeldOpen };
    struct {
        const char* what;
        const char* option;
        File file;
        bool library;
        const char* openSwitch;
        bool earlierPreconvert;
        HRESULT hr;
        bool converted;
    } cases[] = {
        {"an older store", "A", File::Older, true, nullptr, false, S_OK, true},
        {"an older store in option empty", "", File::Older, true, nullptr, false, S_OK, true},
        {"an older store and an earlier PRECONVERT", "A", File::Older, true, nullptr, true, S_OK, true},
        {"a database", "A", File::Database, true, nullptr, false, S_OK, false},
        {"no file", "A", File::None, true, nullptr, false, S_OK, false},
        {"option D", "D", File::Older, true, nullptr, false, S_OK, false},
        {"option B", "B", File::Older, true, nullptr, false, E_ACCESSDENIED, false},
        {"no library", "A", File::Older, false, nullptr, false, E_ACCESSDENIED, false},
        {"the open after the rename fails", "A", File::Older, true, "2:46", false, E_ACCESSDENIED, false},
        {"a damaged older store", "A", File::Damaged, true, nullptr, false, E_ACCESSDENIED, false},
        {"an older store that its library holds", "A", File::Locked, true, nullptr, false, E_ACCESSDENIED, false},
        {"an older store that cannot be moved", "A", File::HeldOpen, true, nullptr, false, E_ACCESSDENIED, false},
    };
    const std::vector<olderstore::Record> records = olderstore::CredentialRecordsOf(logintest::kLoginA, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(Database().c_str());
        DeleteFileA(Preconvert().c_str());
        user.SetString("SSOOption", c.option);
        if (!c.library) DeleteFileA(m_installation.File("WMX.DLL").c_str());
        if (c.file == File::Database) efstest::EnsureProductStore();
        if (c.file != File::Database && c.file != File::None) {
            ASSERT_EQ(0, olderstore::Write(Database(), records));
        }
        if (c.file == File::Damaged) {
            std::string bytes = olderstore::FileBytes(Database());
            bytes[bytes.size() / 2] ^= 0x20;
            std::ofstream(Database(), std::ios::binary | std::ios::trunc) << bytes;
        }
        if (c.earlierPreconvert) std::ofstream(Preconvert(), std::ios::binary) << "an earlier conversion";
        const std::string before = olderstore::FileBytes(Database());
        const bool existed = storetest::FileExists(Database());

        long lock = 0;
        if (c.file == File::Locked) {
            BSTR path = SysAllocStringByteLen(Database().data(), static_cast<UINT>(Database().size()));
            long mode = WMX_MODE_EXCLUSIVE;
            lock = wmx_Open(&path, &mode);
            SysFreeString(path);
            ASSERT_GE(lock, 1);
        }
        // Readable by anyone, but not to be renamed while open.
        CHandle held;
        if (c.file == File::HeldOpen) {
            held.Attach(CreateFileA(Database().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(INVALID_HANDLE_VALUE, held.m_h);
        }
        if (c.openSwitch) SetEnvironmentVariableA("CORV_WMX_OPEN_ERROR", c.openSwitch);
        EXPECT_EQ(static_cast<unsigned long>(c.hr), ConvertInChild());
        SetEnvironmentVariableA("CORV_WMX_OPEN_ERROR", nullptr);
        if (lock) wmx_Close(&lock);
        held.Close();

        if (c.converted) {
            EXPECT_EQ(before, olderstore::FileBytes(Preconvert()));
            EXPECT_EQ(Expected(records), Stored());
        } else {
            EXPECT_EQ(existed, storetest::FileExists(Database()));
            EXPECT_EQ(before, olderstore::FileBytes(Database()));
            EXPECT_FALSE(storetest::FileExists(Preconvert()));
        }
        if (!c.library) {
            ASSERT_TRUE(Copy(corvtest::ProgramBeside("WMX.DLL"), m_installation.File("WMX.DLL")));
        }
    }
}

TEST_F(Conversion, LeavesOutWhatTheDatabaseCannotHoldAndKeepsItInPreconvert) {
    std::vector<olderstore::Record> records = olderstore::CredentialRecordsOf(logintest::kLoginA, 2);
    const std::vector<olderstore::Record> kept = records;
    records.push_back({"", "a record without a key"});
    records.push_back({"CARRIER-001", logintest::SiteRecordText(7, logintest::kLoginA.password).GetString()});
    records.push_back({"carrier-long", std::string(500, 'v')});
    ASSERT_EQ(0, olderstore::Write(Database(), records));
    const std::string before = olderstore::FileBytes(Database());

    EXPECT_EQ(static_cast<unsigned long>(S_OK), ConvertInChild());

    // Key byte order puts capitals first: "CARRIER-001" is stored, "carrier-001" is left out.
    storetest::Contents expected = {
        {"CARRIER-001", records[4].value}, {"ZEPMasterKey", kept[0].value}, {"carrier-000", kept[1].value}};
    EXPECT_EQ(expected, Stored());
    EXPECT_EQ(before, olderstore::FileBytes(Preconvert()));
}

// A conversion of 1,000 sites killed at random moments leaves the older file whole under one of
// its two names, and the database with none of its records or all of them; after every kill the
// next login (option 'A' in even rounds, the option without a letter in odd ones, each on an older
// store of its own master login) reads every site, and nothing that held records is gone.
TEST_F(Conversion, AKilledConversionLeavesNoneOrAllAndTheNextLoginReadsEverySite) {
    const int kSites = 1000;
    const int kKills = 20;
    std::string originals[2];
    storetest::Contents all[2];
    for (int o = 0; o < 2; ++o) {
        const std::vector<olderstore::Record> records = olderstore::CredentialRecordsOf(kOptionLogins[o].login, kSites);
        DeleteFileA(Database().c_str());
        ASSERT_EQ(0, olderstore::Write(Database(), records));
        originals[o] = olderstore::FileBytes(Database());
        all[o] = Expected(records);
    }

    // One whole conversion first (option 'A'), for how long one takes from the child's signal on.
    DeleteFileA(Database().c_str());
    std::ofstream(Database(), std::ios::binary) << originals[0];
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    DWORD whole = 0;
    {
        storetest::Event ready;
        const std::string result = std::string(temp) + corvtest::UniqueName("conversion-whole") + ".txt";
        ChildProcess child(ChildPath(), "convert " + storetest::Quoted(result) + " " + ready.name());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.WaitFor(ready));
        const DWORD started = GetTickCount();
        ASSERT_EQ(0, child.Wait());
        whole = GetTickCount() - started;
        DeleteFileA(result.c_str());
    }
    ASSERT_EQ(all[0], Stored());

    std::mt19937 random(20261216);
    int killedBefore = 0, killedMoved = 0, killedCreating = 0, killedDuring = 0, finished = 0, readEverySite = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int o = round % 2;
        const std::string& original = originals[o];
        user.SetString("SSOOption", kOptionLogins[o].option);
        DeleteFileA(Database().c_str());
        DeleteFileA(Preconvert().c_str());
        storetest::DeleteSetAsideFiles(Folder());
        std::ofstream(Database(), std::ios::binary) << original;

        storetest::Event ready;
        const std::string result = std::string(temp) + corvtest::UniqueName("conversion-kill") + ".txt";
        {
            ChildProcess child(ChildPath(), "convert " + storetest::Quoted(result) + " " + ready.name());
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.WaitFor(ready));
            Sleep(std::uniform_int_distribution<DWORD>(0, whole)(random));
            child.Kill();
        }
        DeleteFileA(result.c_str());

        const bool olderInPlace = olderstore::FileBytes(Database()) == original;
        const bool olderMoved = olderstore::FileBytes(Preconvert()) == original;
        EXPECT_TRUE(olderInPlace != olderMoved) << "in place " << olderInPlace << ", moved " << olderMoved;
        if (olderInPlace) {
            EXPECT_FALSE(storetest::FileExists(Preconvert()));
            ++killedBefore;
        } else if (storetest::FileExists(Database())) {
            storetest::Contents stored = Stored();
            // A kill while the engine is still writing the new database file leaves a file that does
            // not open; it holds none of the records, which stay whole in the moved older file.
            const bool unopened = stored.size() == 1 && stored.front().first == "(store did not open)";
            EXPECT_TRUE(stored.empty() || unopened || stored == all[o]) << stored.size() << " records";
            ++(unopened ? killedCreating : stored.empty() ? killedDuring : finished);
        } else {
            ++killedMoved;
        }

        if (ExpectTheNextLoginReadsEverySite(kOptionLogins[o], kSites)) ++readEverySite;
        // The conversion is done: every record in the database, the older file whole beside it.
        EXPECT_EQ(all[o], StoredWithoutLoginTime());
        EXPECT_EQ(original, olderstore::FileBytes(Preconvert()));
    }
    printf("[          ] %d rounds: killed before the move %d, after the move before the database %d, while "
           "the database was made %d, during the conversion %d, after it %d; the next login read all %d sites, "
           "removing nothing, after %d of them\n",
           kKills, killedBefore, killedMoved, killedCreating, killedDuring, finished, kSites, readEverySite);
}

// Each state that a killed conversion can leave, made on purpose, in both options: the next login
// finishes the conversion where it stopped (a file that the engine finds damaged is set aside, not
// deleted), and reads every site; a store that holds its master login is never set aside or
// changed, also beside an older file that holds more.
TEST_F(Conversion, TheNextLoginFinishesAConversionKilledAtAnyPoint) {
    enum class State { OlderInPlace, Moved, MovedNoBytes, MovedCutShort, MovedNoTable, MovedEmptyStore, Converted, OwnMaster };
    const struct {
        const char* what;
        State state;
        bool setAside;
    } cases[] = {
        {"killed before the move", State::OlderInPlace, false},
        {"killed after the move, before the database", State::Moved, false},
        {"killed as the database file was made", State::MovedNoBytes, true},
        {"killed while the database was written", State::MovedCutShort, true},
        {"killed between the database and its table", State::MovedNoTable, true},
        {"killed during the conversion's batch", State::MovedEmptyStore, false},
        {"killed after the conversion", State::Converted, false},
        {"a store with its master login and two of the sites", State::OwnMaster, false},
    };
    const int kSites = 5;
    // The children's client log, which names where a damaged file went.
    const std::string log = corvtest::UniqueName("C:\\windows\\temp\\conversion-login") + ".log";
    user.SetString("LogFile", log);
    for (const OptionLogin& option : kOptionLogins) {
        const std::vector<olderstore::Record> records = olderstore::CredentialRecordsOf(option.login, kSites);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", option '" + option.option + "'");
            user.SetString("SSOOption", option.option);
            DeleteFileA(Database().c_str());
            DeleteFileA(Preconvert().c_str());
            storetest::DeleteSetAsideFiles(Folder());
            ASSERT_EQ(0, olderstore::Write(Database(), records));
            const std::string older = olderstore::FileBytes(Database());

            if (c.state == State::Converted) {
                ASSERT_EQ(static_cast<unsigned long>(S_OK), ConvertInChild());
            } else if (c.state != State::OlderInPlace) {
                ASSERT_TRUE(MoveFileExA(Database().c_str(), Preconvert().c_str(), 0));
            }
            if (c.state == State::MovedNoBytes) std::ofstream(Database(), std::ios::binary).flush();
            if (c.state == State::MovedCutShort || c.state == State::MovedEmptyStore || c.state == State::OwnMaster)
                efstest::EnsureProductStore();
            if (c.state == State::MovedCutShort) {
                const std::string store = olderstore::FileBytes(Database());
                std::ofstream(Database(), std::ios::binary | std::ios::trunc) << store.substr(0, store.size() / 2);
            }
            if (c.state == State::MovedNoTable) {
                ASSERT_NO_FATAL_FAILURE(WriteDatabaseWithoutItsTable(Database()));
            }
            storetest::Contents own;
            if (c.state == State::OwnMaster) {
                for (int i = 0; i < 3; ++i) {
                    ASSERT_EQ(0, Insert(records[static_cast<size_t>(i)]));
                }
                own = Stored();
            }
            const std::string inPlace = olderstore::FileBytes(Database());

            ExpectTheNextLoginReadsEverySite(option, kSites, c.state == State::OwnMaster ? 2 : kSites);

            const std::vector<std::string> aside = storetest::SetAsideFiles(storetest::StoreFilesIn(Folder()));
            EXPECT_EQ(c.setAside ? 1u : 0u, aside.size());
            if (c.setAside && aside.size() == 1) {
                EXPECT_EQ(inPlace, olderstore::FileBytes(Folder() + aside.front()));
                EXPECT_NE(std::string::npos, olderstore::FileBytes(log).find(aside.front())) << "the log names it";
            }
            EXPECT_EQ(c.state == State::OwnMaster ? own : Expected(records), StoredWithoutLoginTime());
            EXPECT_EQ(older, olderstore::FileBytes(Preconvert()));
        }
    }
    DeleteFileA(log.c_str());
}

}  // namespace
