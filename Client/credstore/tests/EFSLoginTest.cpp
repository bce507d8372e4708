// The login through the credential manager made by class id (CorvCli.dll as the prefix registers
// it), on the profile's own store, which each test puts aside: the shared session, the database
// creation and its rules, the lockout and the inactivity lock (from backdated records), the idle
// time-out (from a backdated activity tick), Resume, and a second process in the same session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BuiltInLogin.h"
#include "ChildProcess.h"
#include "EFSTestSupport.h"
#include "LoginRecordKeys.h"
#include "LoginTestData.h"
#include "SiteRecord.h"
#include "StoreFiles.h"
#include "UiDriver.h"
#include "UserLoginName.h"

namespace {

using efstest::As;
using efstest::CreateEFS;
using efstest::LastError;
using logintest::kLoginA;
using logintest::kLoginB;
using logintest::MasterLogin;
using logintest::ResultFile;

const char kChild[] = "efs_login_child.exe";

// The BSTRs are passed as they are (NULs inside included).
long LogIn(IEFS* efs, BSTR userName, BSTR password) {
    long handle = -1;
    EXPECT_EQ(S_OK, efs->SSOLogin(userName, password, &handle));
    return handle;
}

long LogIn(IEFS* efs, const wchar_t* userName, const wchar_t* password) {
    return LogIn(efs, CComBSTR(userName).m_str, CComBSTR(password).m_str);
}

long LogIn(IEFS* efs, const MasterLogin& login) { return LogIn(efs, login.userName, login.password); }

long long Now() { return static_cast<long long>(_time64(nullptr)); }

// A record's value, or "" when it is missing.
std::string Lookup(IEFSPriv* priv, const char* key) {
    CComBSTR value;
    long status = -7;
    priv->PrivLookupRecord(CComBSTR(key), &value, &status);
    return status == 0 ? std::string(CStringA(value.m_str).GetString()) : std::string();
}

// The comment of a time record.
std::string TimeOf(IEFSPriv* priv, const char* key) {
    CStringA user, password, pin, comment;
    ParseSiteRecord(Lookup(priv, key).c_str(), user, password, pin, comment);
    return comment.GetString();
}

// Writes a time record as the login writes it, with any text as its time.
void WriteTimeRecord(IEFSPriv* priv, const char* key, const char* user, const std::string& time) {
    int size = 0;
    std::unique_ptr<char[]> record = BuildSiteRecord(user, "none", "", time.c_str(), &size);
    long status = -7;
    priv->PrivReplaceRecord(CComBSTR(key), CComBSTR(record.get()), size, &status);
    if (status != 0) priv->PrivInsertRecord(CComBSTR(key), CComBSTR(record.get()), size, &status);
    ASSERT_EQ(0, status) << key;
}

// Runs the other process with the verb and its arguments; its answers.
std::map<std::string, std::string> RunChild(const std::string& arguments) {
    ResultFile result(corvtest::UniqueName("efs-login-child") + ".txt");
    corvtest::Child child(kChild, arguments + " " + result.path());
    EXPECT_TRUE(child.started());
    EXPECT_EQ(0, child.Wait());
    auto answers = result.Read();
    DeleteFileA(result.path().c_str());
    return answers;
}

std::string Text(const wchar_t* text) { return std::string(CStringA(text).GetString()); }

std::string Code(SSOERRORCODE code) { return std::to_string(static_cast<unsigned long>(code)); }

std::string FileBytes(const CStringA& path) {
    std::ifstream in(path.GetString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Login : public efstest::LoginTest {
protected:
    SessionSharedMemory* view() { return m_store.session(); }
    std::string StoreFolder() const {
        const std::string path = m_store.path().GetString();
        return path.substr(0, path.rfind('\\') + 1);
    }
};

TEST_F(Login, CreateLogInAndLogOutThroughOneSharedSession) {
    EXPECT_FALSE(m_store.StoreExists());
    const long handle = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    ASSERT_NE(0, handle);
    EXPECT_TRUE(m_store.StoreExists());

    // The mapping holds the session: its handle is the first 32 bits of its identifier.
    EXPECT_EQ(handle, view()->sessionHandle);
    const std::string id(view()->sessionId);
    ASSERT_EQ(36u, id.size());
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ('-', id[i]) << id;
        else
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F')) << id;
    }
    EXPECT_EQ(static_cast<unsigned long>(handle), strtoul(id.substr(0, 8).c_str(), nullptr, 16));
    EXPECT_LE(std::abs(Now() - _atoi64(TimeOf(priv, kLastLoginRecordKey).c_str())), 5);

    VARIANT_BOOL loggedIn = VARIANT_FALSE;
    EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
    EXPECT_EQ(VARIANT_TRUE, loggedIn);
    long seconds = 0;
    EXPECT_EQ(S_OK, efs->SSOSessionTimeRemaining(&seconds));
    EXPECT_GE(seconds, 7190);  // 120 minutes without "TimeOutMinutes"
    EXPECT_LE(seconds, 7200);

    // Any object of the user gets the active session, whatever login it gives.
    CComPtr<IEFS> other = CreateEFS();
    EXPECT_EQ(handle, LogIn(other, L"someone else", L"not the password"));
    long resumed = 0;
    EXPECT_EQ(S_FALSE, other->Resume(nullptr, &resumed));
    EXPECT_EQ(handle, resumed);
    EXPECT_EQ(0u, LastError(other));

    // Only the session's own handle logs out.
    EXPECT_EQ(S_OK, other->SSOLogOut(handle + 1));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_ACCESS_DENIED), LastError(other));
    EXPECT_EQ(S_OK, other->SSOLogOut(0));
    EXPECT_EQ(handle, view()->sessionHandle);
    EXPECT_EQ(S_OK, other->SSOLogOut(handle));
    EXPECT_EQ(0, view()->sessionHandle);
    const std::string zeros(64, '\0');
    EXPECT_EQ(zeros, std::string(reinterpret_cast<const char*>(view()->sessionUserName), 64));
    EXPECT_EQ(zeros, std::string(reinterpret_cast<const char*>(view()->sessionPassword), 64));
    EXPECT_EQ(zeros, std::string(view()->sessionId, 64));
    EXPECT_EQ(SessionSharedMemory::kNoTick, view()->activityTick);
    EXPECT_EQ(SessionSharedMemory::kNoTick, view()->downloadTick);

    EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
    EXPECT_EQ(VARIANT_FALSE, loggedIn);
    EXPECT_EQ(S_OK, efs->SSOSessionTimeRemaining(&seconds));
    EXPECT_EQ(0, seconds);
    resumed = -1;
    EXPECT_EQ(S_FALSE, efs->Resume(nullptr, &resumed));
    EXPECT_EQ(0, resumed);

    // A new login is a new session.
    const long again = LogIn(efs, kLoginA);
    EXPECT_NE(0, again);
    EXPECT_NE(handle, again);

    EXPECT_EQ(E_POINTER, efs->SSOLogin(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password), nullptr));
    EXPECT_EQ(E_POINTER, efs->SSOSessionTimeRemaining(nullptr));
    EXPECT_EQ(E_POINTER, efs->Resume(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, efs->LoggedIn(nullptr));
    EXPECT_EQ(S_OK, efs->SSOLogOut(again));
}

// The rules of a new master login: each case on a missing store, which a refused one leaves missing.
struct CreateCase {
    const char* name;
    std::wstring userName;
    std::wstring password;
    HRESULT result;
    SSOERRORCODE error;
};

class CreateRules : public Login, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateRules, RefusedLoginsWriteNothing) {
    const CreateCase& c = GetParam();
    CComBSTR userName(static_cast<int>(c.userName.size()), c.userName.data());
    CComBSTR password(static_cast<int>(c.password.size()), c.password.data());
    EXPECT_EQ(c.result, efs->SSOCreateDB(c.userName == L"(null)" ? nullptr : userName.m_str,
                                         c.password == L"(null)" ? nullptr : password.m_str, nullptr));
    EXPECT_EQ(static_cast<unsigned long>(c.error), LastError(efs));
    if (c.result != S_OK) {
        EXPECT_FALSE(m_store.StoreExists());
        return;
    }
    // The created login logs in.
    EXPECT_NE(0, LogIn(efs, userName, password));
}

const std::wstring k30(30, L'n');
const wchar_t kStrong[] = L"Carrier-pw1";

INSTANTIATE_TEST_SUITE_P(
    MasterLogins, CreateRules,
    ::testing::Values(
        CreateCase{"name_of_1", L"n", kStrong, E_INVALIDARG, SSOERR_NAME_TOO_SHORT},
        CreateCase{"name_of_2", L"nm", kStrong, S_OK, SSOERR_OK},
        CreateCase{"name_of_30", k30, kStrong, S_OK, SSOERR_OK},
        CreateCase{"name_of_31", k30 + L"n", kStrong, E_INVALIDARG, SSOERR_NAMEPWD_TOO_LONG},
        CreateCase{"null_name", L"(null)", kStrong, E_INVALIDARG, SSOERR_NAME_TOO_SHORT},
        CreateCase{"name_with_a_space", L"agency one", kStrong, E_INVALIDARG, SSOERR_USERNAME_NOSPACES},
        CreateCase{"name_with_a_nul", std::wstring(L"agency\0one", 10), kStrong, E_INVALIDARG, SSOERR_INVALID_VALUE},
        CreateCase{"name_outside_the_code_page", L"agen\x0101y", kStrong, E_INVALIDARG, SSOERR_INVALID_VALUE},
        CreateCase{"password_of_7", L"agency", L"Pw-1234", E_INVALIDARG, SSOERR_PWD_TOO_SHORT},
        CreateCase{"password_of_8", L"agency", L"Pw-12345", S_OK, SSOERR_OK},
        CreateCase{"password_of_30", L"agency", L"Pw-" + std::wstring(27, L'9'), S_OK, SSOERR_OK},
        CreateCase{"password_of_31", L"agency", L"Pw-" + std::wstring(28, L'9'), E_INVALIDARG, SSOERR_NAMEPWD_TOO_LONG},
        CreateCase{"null_password", L"agency", L"(null)", E_INVALIDARG, SSOERR_PWD_TOO_SHORT},
        CreateCase{"password_with_spaces", L"agency", L"a pass word 1!", S_OK, SSOERR_OK},
        CreateCase{"password_with_a_nul", L"agency", std::wstring(L"Carrier\0pw1", 11), E_INVALIDARG,
                   SSOERR_INVALID_VALUE},
        CreateCase{"password_outside_the_code_page", L"agency", L"Carri\x0101r-pw1", E_INVALIDARG, SSOERR_INVALID_VALUE},
        CreateCase{"no_punctuation", L"agency", L"Carrierpw1", E_INVALIDARG, SSOERR_PWD_TOO_SIMPLE},
        CreateCase{"no_digit", L"agency", L"Carrier-pw", E_INVALIDARG, SSOERR_PWD_TOO_SIMPLE},
        CreateCase{"no_letter", L"agency", L"1234-5678", E_INVALIDARG, SSOERR_PWD_TOO_SIMPLE},
        CreateCase{"built_in_login", kBuiltInMasterUserNameW, kBuiltInMasterPasswordW, S_OK, SSOERR_OK},
        CreateCase{"built_in_password_for_another_name", L"agency", kBuiltInMasterPasswordW, E_INVALIDARG,
                   SSOERR_PWD_TOO_SIMPLE}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

TEST_F(Login, CreationRefusesAnotherPathAndAStoreThatHasItsMasterLogin) {
    EXPECT_EQ(E_UNEXPECTED, efs->SSOCreateDB(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password),
                                             CComBSTR(L"C:\\elsewhere\\KelSSO.DAT")));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_CHANGE_DB_PATH), LastError(efs));
    EXPECT_FALSE(m_store.StoreExists());

    const long handle = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    const std::string master = Lookup(priv, kMasterRecordKey);
    // Its own path is accepted, but the store keeps its master login.
    EXPECT_EQ(E_FAIL, efs->SSOCreateDB(CComBSTR(kLoginB.userName), CComBSTR(kLoginB.password),
                                       CComBSTR(m_store.path().GetString())));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_DB_CREATE_FAILED), LastError(efs));
    EXPECT_EQ(master, Lookup(priv, kMasterRecordKey));
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
    EXPECT_EQ(0, LogIn(efs, kLoginB));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_BAD_LOGIN), LastError(efs));
    EXPECT_NE(0, LogIn(efs, kLoginA));
}

// A store that opens but has no master record (a first prompt that was cancelled) counts as
// missing: creation writes the master record, and the first login of the option without a
// user-chosen master login creates it with the built-in one.
TEST_F(Login, AStoreWithoutItsMasterRecordCountsAsMissing) {
    efstest::EnsureProductStore();
    ASSERT_TRUE(m_store.StoreExists());
    EXPECT_EQ(S_OK, efs->SSOCreateDB(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password), nullptr));
    EXPECT_NE(0, LogIn(efs, kLoginA));

    DeleteFileA(m_store.path());
    efstest::UnsetStoreChangeTick(m_store.mapping());
    efstest::EndSharedSession(m_store.mapping());
    efstest::EnsureProductStore();
    user.SetString("SSOOption", "");
    CComPtr<IEFS> optionEmpty = CreateEFS();
    const long handle = LogIn(optionEmpty, L"whoever", L"whatever");
    EXPECT_NE(0, handle);
    EXPECT_TRUE(logintest::MasterRecordIs(priv, {kBuiltInMasterUserNameW, kBuiltInMasterPasswordW}));
    EXPECT_EQ(S_OK, optionEmpty->SSOLogOut(handle));
}

// A file that the engine finds damaged (here one that is no database at all) is never deleted:
// the store's opening sets it aside under a new name, byte for byte, and the store is made again as
// for a first start.
TEST_F(Login, ADamagedStoreIsSetAsideAndMadeAgain) {
    const std::string garbage(4096, 'G');
    {
        std::ofstream out(m_store.path().GetString(), std::ios::binary);
        out << garbage;
    }
    EXPECT_EQ(S_OK, efs->SSOCreateDB(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password), nullptr));
    const long handle = LogIn(efs, kLoginA);
    EXPECT_NE(0, handle);
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
    const std::vector<std::string> aside = storetest::SetAsideFiles(storetest::StoreFilesIn(StoreFolder()));
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(garbage, FileBytes(CStringA(StoreFolder().c_str()) + aside.front().c_str()));
    storetest::DeleteSetAsideFiles(StoreFolder());
}

// A file that the engine cannot get at (another program holds it) is neither set aside, replaced
// nor written to; once it is free again the login opens it.
TEST_F(Login, AStoreTheEngineCannotGetAtIsLeftAsItIs) {
    EXPECT_EQ(S_OK, efs->SSOLogOut(CreateAndLogin(efs, kLoginA.userName, kLoginA.password)));
    const std::string bytes = FileBytes(m_store.path());
    {
        CHandle held(CreateFileA(m_store.path(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, held.m_h);
        efstest::UnsetStoreChangeTick(m_store.mapping());
        EXPECT_EQ(E_FAIL, efs->SSOCreateDB(CComBSTR(kLoginB.userName), CComBSTR(kLoginB.password), nullptr));
        EXPECT_EQ(static_cast<unsigned long>(SSOERR_DB_CREATE_FAILED), LastError(efs));
        EXPECT_EQ(0, LogIn(efs, kLoginA));
        EXPECT_EQ(static_cast<unsigned long>(SSOERR_DB_ERROR), LastError(efs));
        long handle = -1;
        EXPECT_EQ(S_FALSE, efs->Resume(nullptr, &handle));
        EXPECT_EQ(0, handle);
        EXPECT_EQ(static_cast<unsigned long>(SSOERR_DB_ERROR), LastError(efs));
    }
    EXPECT_EQ(bytes, FileBytes(m_store.path()));
    EXPECT_TRUE(storetest::SetAsideFiles(storetest::StoreFilesIn(StoreFolder())).empty());
    const long handle = LogIn(efs, kLoginA);
    EXPECT_NE(0, handle);
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
}

// A first creation killed at random moments, 20 times in each of the two options: the next login
// (in option 'A' after the creation that its prompt asks for) succeeds, and no file that held
// records is gone.
TEST_F(Login, AKilledFirstCreationLeavesAStoreTheNextLoginOpens) {
    const int kRounds = 40;
    const MasterLogin kBuiltIn = {kBuiltInMasterUserNameW, kBuiltInMasterPasswordW};
    const std::string folder = StoreFolder();
    // One whole creation as the first start of option 'A' makes it, for how long one takes.
    auto create = [&](const MasterLogin& login, const corvtest::NamedEvent& ready, const std::string& result) {
        return std::make_unique<corvtest::Child>(kChild, "createdb " + Text(login.userName) + " " + Text(login.password) +
                                                             " " + ready.name() + " " + result);
    };
    const std::string result = corvtest::UniqueName("efs-creation-child") + ".txt";
    DWORD whole = 0;
    {
        corvtest::NamedEvent ready;
        auto child = create(kLoginA, ready, result);
        ASSERT_TRUE(child->WaitFor(ready));
        const DWORD started = GetTickCount();
        ASSERT_EQ(0, child->Wait());
        whole = GetTickCount() - started;
        DeleteFileA(result.c_str());
    }

    std::mt19937 random(20261218);
    int noFile = 0, damaged = 0, noMaster = 0, finished = 0, opened = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool optionA = round % 2 == 0;
        const MasterLogin& login = optionA ? kLoginA : kBuiltIn;
        user.SetString("SSOOption", optionA ? "A" : "");
        efstest::EndSharedSession(m_store.mapping());
        efstest::UnsetStoreChangeTick(m_store.mapping());
        DeleteFileA(m_store.path());
        storetest::DeleteSetAsideFiles(folder);
        {
            corvtest::NamedEvent ready;
            auto child = create(login, ready, result);
            ASSERT_TRUE(child->WaitFor(ready));
            Sleep(std::uniform_int_distribution<DWORD>(0, whole)(random));
            child->Kill();
        }
        DeleteFileA(result.c_str());

        const std::vector<storetest::StoreFile> before = storetest::StoreFilesIn(folder);
        auto store = std::find_if(before.begin(), before.end(), [](const storetest::StoreFile& f) { return f.name == "KelSSO.DAT"; });
        if (store == before.end())
            ++noFile;
        else if (!store->opened)
            ++damaged;
        else
            ++(std::any_of(store->records.begin(), store->records.end(), [](const auto& r) { return r.first == kMasterRecordKey; })
                   ? finished
                   : noMaster);

        efstest::UnsetStoreChangeTick(m_store.mapping());
        CComPtr<IEFS> next = CreateEFS();
        if (optionA) {
            // What the prompt of the first start does; a store whose creation was done refuses it.
            const HRESULT hr = next->SSOCreateDB(CComBSTR(login.userName), CComBSTR(login.password), nullptr);
            ASSERT_TRUE(hr == S_OK || (hr == E_FAIL && logintest::MasterRecordIs(As<IEFSPriv>(next), login)))
                << std::hex << hr << ", error " << LastError(next);
        }
        const long handle = LogIn(next, login);
        EXPECT_NE(0, handle) << std::hex << LastError(next);
        EXPECT_EQ(S_OK, next->SSOLogOut(handle));
        if (storetest::ExpectNothingRemoved(before, storetest::StoreFilesIn(folder)) && handle != 0) ++opened;
    }
    storetest::DeleteSetAsideFiles(folder);
    printf("[          ] %d rounds: killed before the file %d, while the file was made %d, before the master "
           "record %d, after it %d; the next login succeeded, removing nothing, after %d of them\n",
           kRounds, noFile, damaged, noMaster, finished, opened);
}

TEST_F(Login, FiveFailuresLockOutEveryProcessUntilTheLockoutIsOver) {
    CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    efstest::EndSharedSession(m_store.mapping());
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, LogIn(efs, kLoginA.userName, L"Wrong-pass1!"));
        EXPECT_EQ(static_cast<unsigned long>(SSOERR_BAD_LOGIN), LastError(efs));
        EXPECT_EQ(i == 5, !Lookup(priv, kLockoutRecordKey).empty());
    }
    EXPECT_LE(std::abs(Now() - _atoi64(TimeOf(priv, kLockoutRecordKey).c_str())), 5);
    EXPECT_EQ(0, LogIn(efs, kLoginA));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_TOO_MANY_FAILED_LOGINS), LastError(efs));

    // A fresh process of the user is locked out as well.
    auto answers = RunChild("login " + Text(kLoginA.userName) + " " + Text(kLoginA.password));
    EXPECT_EQ("0", answers["handle"]);
    EXPECT_EQ(Code(SSOERR_TOO_MANY_FAILED_LOGINS), answers["error"]);

    // The lockout began 900 seconds (the default) ago: over.
    WriteTimeRecord(priv, kLockoutRecordKey, kLockoutUser, std::to_string(Now() - 901));
    EXPECT_NE(0, LogIn(efs, kLoginA));
}

// A password shorter than 8 counts as a failed attempt; a malformed master record does not (the
// store is at fault, not the user).
TEST_F(Login, ShortPasswordsCountAMalformedMasterRecordDoesNot) {
    CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    efstest::EndSharedSession(m_store.mapping());
    const std::string master = Lookup(priv, kMasterRecordKey);
    long status = -7;
    for (const char* malformed : {"garbage", "5 abc", "0 0 0 0 "}) {
        priv->PrivReplaceRecord(CComBSTR(kMasterRecordKey), CComBSTR(malformed), 100, &status);
        ASSERT_EQ(0, status);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(0, LogIn(efs, kLoginA));
            EXPECT_EQ(static_cast<unsigned long>(SSOERR_DB_ERROR), LastError(efs)) << malformed;
        }
    }
    priv->PrivReplaceRecord(CComBSTR(kMasterRecordKey), CComBSTR(master.c_str()), 1000, &status);
    ASSERT_EQ(0, status);
    EXPECT_TRUE(Lookup(priv, kLockoutRecordKey).empty());

    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, LogIn(efs, kLoginA.userName, L"Wrong-pass1!"));
    EXPECT_EQ(0, LogIn(efs, kLoginA.userName, L"Pw-1234"));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_BAD_LOGIN), LastError(efs));
    EXPECT_FALSE(Lookup(priv, kLockoutRecordKey).empty());
    WriteTimeRecord(priv, kLockoutRecordKey, kLockoutUser, "0");
}

// Names and passwords that no master login can have: a wrong login each (counted), never a
// match by a look-alike character or a cut-off text.
TEST_F(Login, TextsThatCannotBeAMasterLoginAreWrongLogins) {
    CreateAndLogin(efs, L"agency", L"Pw-a12345");
    efstest::EndSharedSession(m_store.mapping());
    const std::vector<std::pair<std::wstring, std::wstring>> logins = {
        {L"agency", std::wstring(L"Pw-a12345\0x", 11)},  // a NUL, then more
        {L"agency", L"Pw-\x0101" L"12345"},               // becomes "Pw-a12345" with a best fit
        {std::wstring(L"agency\0", 7), L"Pw-a12345"},
    };
    for (const auto& login : logins) {
        CComBSTR userName(static_cast<int>(login.first.size()), login.first.data());
        CComBSTR password(static_cast<int>(login.second.size()), login.second.data());
        EXPECT_EQ(0, LogIn(efs, userName, password));
        EXPECT_EQ(static_cast<unsigned long>(SSOERR_BAD_LOGIN), LastError(efs));
    }
    long handle = -1;
    EXPECT_EQ(S_OK, efs->SSOLogin(nullptr, nullptr, &handle));
    EXPECT_EQ(0, handle);
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_BAD_LOGIN), LastError(efs));
    // Four failures so far: the right login still works and starts the count again.
    EXPECT_NE(0, LogIn(efs, L"agency", L"Pw-a12345"));
}

TEST_F(Login, InactivityLocksTheUserChosenLoginOnly) {
    CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    efstest::EndSharedSession(m_store.mapping());
    const long long ninetyOneDays = 91LL * 24 * 3600;
    WriteTimeRecord(priv, kLastLoginRecordKey, kLastLoginUser, std::to_string(Now() - ninetyOneDays));
    EXPECT_EQ(0, LogIn(efs, kLoginA));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_INACTIVEDAYS_EXCEEDED), LastError(efs));
    EXPECT_TRUE(Lookup(priv, kLockoutRecordKey).empty());  // not a failed login

    // "InactiveDaysLockout" is read with the process's first object.
    priv.Release();
    efs.Release();
    user.SetDWORD("InactiveDaysLockout", 100);
    efs = CreateEFS();
    priv = As<IEFSPriv>(efs);
    long handle = LogIn(efs, kLoginA);
    EXPECT_NE(0, handle);
    EXPECT_LE(std::abs(Now() - _atoi64(TimeOf(priv, kLastLoginRecordKey).c_str())), 5);
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));

    // The option without a user-chosen master login has no inactivity lock.
    WriteTimeRecord(priv, kLastLoginRecordKey, kLastLoginUser, std::to_string(Now() - 10 * ninetyOneDays));
    user.SetString("SSOOption", "");
    CComPtr<IEFS> optionEmpty = CreateEFS();
    handle = LogIn(optionEmpty, kLoginA);
    EXPECT_NE(0, handle);
    EXPECT_EQ(S_OK, optionEmpty->SSOLogOut(handle));
}

// A time record that holds no time counts as missing: read as 0, the last login would lock the
// user out for good.
TEST_F(Login, TimeRecordsWithoutATimeCountAsMissing) {
    CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    for (const char* text : {"", "abc", "12abc", " ", "-", "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        efstest::EndSharedSession(m_store.mapping());
        WriteTimeRecord(priv, kLastLoginRecordKey, kLastLoginUser, text);
        WriteTimeRecord(priv, kLockoutRecordKey, kLockoutUser, text);
        EXPECT_NE(0, LogIn(efs, kLoginA));
    }
    // A lockout that has just begun, written with blanks around it, still locks.
    efstest::EndSharedSession(m_store.mapping());
    WriteTimeRecord(priv, kLockoutRecordKey, kLockoutUser, " " + std::to_string(Now()) + " ");
    EXPECT_EQ(0, LogIn(efs, kLoginA));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_TOO_MANY_FAILED_LOGINS), LastError(efs));
    WriteTimeRecord(priv, kLockoutRecordKey, kLockoutUser, "0");
}

// The idle time-out: "TimeOutMinutes" 20, the last use 90 seconds ago; then past the limit.
TEST_F(Login, IdleTimeOutComesFromTheActivityTick) {
    user.SetDWORD("TimeOutMinutes", 20);
    const long handle = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    view()->activityTick = GetTickCount() - 90000;
    long seconds = 0;
    EXPECT_EQ(S_OK, efs->SSOSessionTimeRemaining(&seconds));
    EXPECT_NEAR(1110, seconds, 1);
    VARIANT_BOOL loggedIn = VARIANT_FALSE;
    EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
    EXPECT_EQ(VARIANT_TRUE, loggedIn);

    // Resume renews it.
    long resumed = 0;
    EXPECT_EQ(S_FALSE, efs->Resume(nullptr, &resumed));
    EXPECT_EQ(handle, resumed);
    EXPECT_EQ(S_OK, efs->SSOSessionTimeRemaining(&seconds));
    EXPECT_NEAR(1200, seconds, 1);

    // Expired: no time, not logged in, but the handle stays until a log-out or a new login.
    view()->activityTick = GetTickCount() - 20 * 60 * 1000 - 1000;
    EXPECT_EQ(S_OK, efs->SSOSessionTimeRemaining(&seconds));
    EXPECT_EQ(0, seconds);
    EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
    EXPECT_EQ(VARIANT_FALSE, loggedIn);
    EXPECT_EQ(handle, view()->sessionHandle);
    EXPECT_EQ(S_FALSE, efs->Resume(nullptr, &resumed));
    EXPECT_EQ(0, resumed);
    CComBSTR flags;
    EXPECT_EQ(S_OK, efs->ReadCORVUserFlags(handle, &flags));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    const long again = LogIn(efs, kLoginA);
    EXPECT_NE(0, again);
    EXPECT_NE(handle, again);
    EXPECT_EQ(S_OK, efs->SSOLogOut(again));

    // Product code 'E' always has an hour, session or not.
    user.SetString("DOVProduct", "E");
    CComPtr<IEFS> productE = CreateEFS();
    EXPECT_EQ(S_OK, productE->SSOSessionTimeRemaining(&seconds));
    EXPECT_EQ(3600, seconds);
}

// Resume with the reserved code only hands out the session: no store is opened or created.
TEST_F(Login, ResumeWithTheReservedCodeTouchesNoStore) {
    long handle = -1;
    EXPECT_EQ(S_FALSE, efs->Resume(CComBSTR(kReservedResumeCode), &handle));
    EXPECT_EQ(0, handle);
    EXPECT_FALSE(m_store.StoreExists());

    // The option without a user-chosen master login creates its store and logs in at once.
    user.SetString("SSOOption", "");
    CComPtr<IEFS> optionEmpty = CreateEFS();
    EXPECT_EQ(S_OK, optionEmpty->Resume(nullptr, &handle));
    EXPECT_NE(0, handle);
    EXPECT_TRUE(logintest::MasterRecordIs(priv, {kBuiltInMasterUserNameW, kBuiltInMasterPasswordW}));
    long same = 0;
    EXPECT_EQ(S_FALSE, efs->Resume(CComBSTR(kReservedResumeCode), &same));
    EXPECT_EQ(handle, same);
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
}

const char kCreationDialogTitle[] = "Corvanelink Carrier Database User Name and Password";

// Once the creation dialog is shown: Resume on a thread of its own (with an object of its own),
// then the driver's steps against the dialog.
class WhileTheDialogIsShown {
public:
    explicit WhileTheDialogIsShown(const std::string& steps) : m_steps(steps) {
        m_thread = CreateThread(nullptr, 0, &WhileTheDialogIsShown::Run, this, 0, nullptr);
    }
    ~WhileTheDialogIsShown() {
        Wait();
        CloseHandle(m_thread);
    }
    WhileTheDialogIsShown(const WhileTheDialogIsShown&) = delete;
    WhileTheDialogIsShown& operator=(const WhileTheDialogIsShown&) = delete;

    void Wait() { WaitForSingleObject(m_thread, 90000); }

    HRESULT resumeResult = E_UNEXPECTED;
    long resumeHandle = -1;
    long driverExit = -1;
    std::vector<std::string> driverLines;

private:
    static DWORD WINAPI Run(void* self) {
        static_cast<WhileTheDialogIsShown*>(self)->Work();
        return 0;
    }
    void Work() {
        efstest::Apartment apartment;
        for (int i = 0; i < 300 && !FindWindowA("#32770", kCreationDialogTitle); ++i) Sleep(100);
        {
            CComPtr<IEFS> other;
            if (SUCCEEDED(other.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_INPROC_SERVER)))
                resumeResult = other->Resume(nullptr, &resumeHandle);
        }
        corvtest::UiDriver driver("window \"#32770\" \"" + std::string(kCreationDialogTitle) + "\" " + m_steps);
        driverExit = driver.Finish();
        driverLines = driver.lines();
    }

    std::string m_steps;
    HANDLE m_thread;
};

// In option 'A' without a store, Resume asks for the first master login and logs in with it.
// Meanwhile another Resume of the process answers at once and leaves the caller's handle as it was.
TEST_F(Login, ResumeAsksForTheFirstMasterLogin) {
    WhileTheDialogIsShown shown("settext 201 agency-alpha settext 202 Alpha-pass1! settext 203 Alpha-pass1! click 1 gone");
    long handle = -1;
    EXPECT_EQ(S_OK, efs->Resume(nullptr, &handle));
    shown.Wait();
    EXPECT_EQ(0, shown.driverExit);
    EXPECT_EQ(S_OK, shown.resumeResult);
    EXPECT_EQ(-1, shown.resumeHandle);
    EXPECT_NE(0, handle);
    EXPECT_EQ(handle, view()->sessionHandle);
    EXPECT_TRUE(logintest::MasterRecordIs(priv, kLoginA));
    EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
}

// A cancelled prompt leaves a store without a master login, which counts as missing.
TEST_F(Login, ACancelledPromptLeavesNoMasterLogin) {
    WhileTheDialogIsShown shown("key escape gone");
    long handle = -1;
    EXPECT_EQ(S_FALSE, efs->Resume(nullptr, &handle));
    shown.Wait();
    EXPECT_EQ(0, shown.driverExit);
    EXPECT_EQ(0, handle);
    EXPECT_TRUE(m_store.StoreExists());
    EXPECT_EQ("", Lookup(priv, kMasterRecordKey));
    EXPECT_NE(0, CreateAndLogin(efs, kLoginA.userName, kLoginA.password));
}

// Another process of the user shares the session (its login read back there through the same-logon
// memory protection) and can end it.
TEST_F(Login, ASecondProcessSharesTheSession) {
    const long handle = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    const std::string key = logintest::SiteKey(1);
    long status = -7;
    EXPECT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(key.c_str()), CComBSTR(L"producer"), CComBSTR(L"Site pw 1!"),
                                          CComBSTR(L"Site pw 1!"), CComBSTR(L"1234"), CComBSTR(L"note"), &status));
    EXPECT_EQ(0, status);

    EXPECT_EQ(std::to_string(handle), RunChild("resume")["handle"]);
    auto site = RunChild("readsite " + std::to_string(handle) + " " + key);
    EXPECT_NE("0", site["site"]);
    EXPECT_EQ("Site pw 1!", site["password"]);
    EXPECT_EQ("0", site["error"]);

    EXPECT_EQ("0", RunChild("logout " + std::to_string(handle))["error"]);
    EXPECT_EQ(0, view()->sessionHandle);
    VARIANT_BOOL loggedIn = VARIANT_TRUE;
    EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
    EXPECT_EQ(VARIANT_FALSE, loggedIn);
}

// A login reads the login's own records; none of them ever becomes the object's site, so the
// getters never answer with the master login.
TEST_F(Login, TheLoginsRecordReadsNeverBecomeTheSite) {
    long session = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    long status = -7;
    EXPECT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(L"carrier"), CComBSTR(L"producer"), CComBSTR(L"Site pw 1!"),
                                          CComBSTR(L"Site pw 1!"), CComBSTR(L""), CComBSTR(L""), &status));
    long site = 0;
    EXPECT_EQ(S_OK, efs->SSOGetSiteHandle(session, CComBSTR(L"carrier"), &site));
    ASSERT_NE(0, site);

    // The session expires; logging in again reads the master, last-login and lockout records.
    view()->activityTick = GetTickCount() - 3 * 3600 * 1000;
    session = LogIn(efs, kLoginA);
    ASSERT_NE(0, session);
    for (int i = 0; i < 2; ++i) {
        CComBSTR userName;
        EXPECT_EQ(S_OK, efs->SSOGetUserName(session, site, &userName));
        EXPECT_NE(Text(kLoginA.userName), std::string(CStringA(userName.m_str).GetString()));
        EXPECT_EQ(S_OK, efs->SSOGetSiteHandle(session, CComBSTR(L"carrier"), &site));
    }
    CComBSTR userName;
    EXPECT_EQ(S_OK, efs->SSOGetUserName(session, site, &userName));
    EXPECT_EQ("producer", std::string(CStringA(userName.m_str).GetString()));
}

// The lockout ends by itself after "FailedLoginLockoutSeconds", in a process that read 2.
TEST_F(Login, ALockoutEndsAfterItsSeconds) {
    CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    efstest::EndSharedSession(m_store.mapping());
    user.SetDWORD("FailedLoginLockoutSeconds", 2);
    auto answers = RunChild("lockout " + Text(kLoginA.userName) + " Wrong-pass1! " + Text(kLoginA.password));
    const std::string bad = Code(SSOERR_BAD_LOGIN);
    EXPECT_EQ(bad + "," + bad + "," + bad + "," + bad + "," + bad + ",", answers["errors"]);
    EXPECT_EQ(Code(SSOERR_TOO_MANY_FAILED_LOGINS), answers["locked"]);
    EXPECT_NE("0", answers["handle"]);
    EXPECT_EQ("0", answers["error"]);
    const long waited = atol(answers["waited"].c_str());
    EXPECT_GE(waited, 900) << "a lockout of 2 seconds counted in whole seconds";
    EXPECT_LE(waited, 3500);
    WriteTimeRecord(priv, kLockoutRecordKey, kLockoutUser, "0");
}

// A session mapping that some other program made too small: the object is not made (E_FAIL), and
// the client log says why.
class SessionMappingOfAnother : public efstest::EFSTest {};

TEST_F(SessionMappingOfAnother, AMappingMadeTooSmallRefusesTheObject) {
    CStringA loginName;
    RzUtilsGetUserLoginName(&loginName);
    SetLastError(ERROR_SUCCESS);
    HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                      SessionMapping::NameFor(loginName));
    ASSERT_NE(nullptr, small);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(small);
        FAIL() << "the user's session mapping is open elsewhere";
    }
    const std::string log = corvtest::UniqueName("C:\\windows\\temp\\efs-mapping") + ".log";
    user.SetString("LogFile", log);
    auto answers = RunChild("create");
    CloseHandle(small);
    EXPECT_EQ(std::to_string(static_cast<unsigned long>(E_FAIL)), answers["hr"]);
    const std::string text = FileBytes(log.c_str());
    DeleteFileA(log.c_str());
    EXPECT_NE(std::string::npos, text.find("MapMemory MapViewOfFile")) << text;
    EXPECT_NE(std::string::npos, text.find("CEFS::MapMemory failed, not in protected-mode IE.")) << text;
}

}  // namespace
